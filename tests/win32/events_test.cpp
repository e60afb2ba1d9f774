// What the Win32 window does with the user's input: the page guards on every change of Edit4 and
// Edit5, "Start!" with the start action of core/, the central failure handler and its error box,
// and "Select a file ..." with the system's file-open dialog, through its seam and once for real.
#include "tests/win32/window_fixture.h"
#include "win32/ansi_text.h"

#include "core/scaling.h"

#include <gtest/gtest.h>

#include <optional>
#include <stdexcept>
#include <string>

namespace tarn::test {
namespace {

class TEvents : public TWindowTest {
protected:
    void SetText(HWND control, const std::string& text) {
        SetWindowTextAnsi(control, text);
        Application().ProcessMessages();
    }
};

TEST_F(TEvents, GuardsCorrectTextsSetByTheProgram) {
    const struct {
        const char* Field;
        std::string Text;
        std::string Shown;
    } cases[] = {
        {"Edit4", "0", "1"},       {"Edit4", "-3", "1"},       {"Edit4", " 7", "1"},
        {"Edit4", "$1F", "1"},     {"Edit4", "1x", "1x"},      {"Edit4", "10000", "10000"},
        {"Edit4", "9999", "9999"}, {"Edit4", "99999", "9999"}, {"Edit4", "a", "9999"},
        {"Edit4", "\xFC", "9999"}, {"Edit4", "", "1"},         {"Edit5", "9000", "9000"},
        {"Edit5", "9990", "999"},  {"Edit5", "998", "998"},    {"Edit5", "x10", "999"},
        {"Edit5", "05", "1"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(std::string(c.Field) + " '" + c.Text + "'");
        HWND field = Form->Component(c.Field);
        SetText(field, "5");
        SetText(field, c.Text);
        EXPECT_EQ(WindowText(field), c.Shown);
    }
    EXPECT_TRUE(Boxes.empty());
}

TEST_F(TEvents, GuardsCorrectEveryTypedCharacter) {
    // Edit5: the fourth 9 makes 9999, which sorts above 999.
    Type(Form->Edit5, "9");
    EXPECT_EQ(WindowText(Form->Edit5), "9");
    Type(Form->Edit5, "99");
    EXPECT_EQ(WindowText(Form->Edit5), "999");
    Type(Form->Edit5, "9");
    EXPECT_EQ(WindowText(Form->Edit5), "999");
    // Deleting the last character: the field cannot be emptied.
    SetText(Form->Edit4, "7");
    SendMessageA(Form->Edit4, EM_SETSEL, 1, 1);
    Type(Form->Edit4, "\b");
    EXPECT_EQ(WindowText(Form->Edit4), "1");
    // Replacing a selected 5 by a typed 0 gives 1, not an empty or zero field.
    SetText(Form->Edit4, "5");
    SendMessageA(Form->Edit4, EM_SETSEL, 0, -1);
    Type(Form->Edit4, "0");
    EXPECT_EQ(WindowText(Form->Edit4), "1");
    // Letters in Edit4 become the bound.
    SetText(Form->Edit4, "");
    SendMessageA(Form->Edit4, EM_SETSEL, 0, -1);
    Type(Form->Edit4, "a");
    EXPECT_EQ(WindowText(Form->Edit4), "9999");
}

TEST_F(TEvents, StartOnEmptyFieldsShowsTheConversionErrorAndLeavesEdit2) {
    Click(Form->Button2);
    ASSERT_EQ(Boxes.size(), 1u);
    EXPECT_EQ(Boxes[0].Text, "'' ist kein g\xFCltiger Integerwert.");
    EXPECT_EQ(Boxes[0].Caption, Application().Title());
    EXPECT_EQ(Boxes[0].Type, static_cast<UINT>(MB_ICONERROR | MB_OK));
    EXPECT_EQ(Boxes[0].Owner, Form->Handle());
    EXPECT_EQ(WindowText(Form->Edit2), "");
    EXPECT_TRUE(Library.Calls.empty());
    // The loop goes on: the next click is handled as well.
    Click(Form->Button2);
    EXPECT_EQ(Boxes.size(), 2u);
}

TEST_F(TEvents, StartTakesTheRoadOfOneRequest) {
    SetText(Form->Edit1, " C:\\pdf\\big.pdf ");
    SendMessageA(Form->LPos, CB_SETCURSEL, 2, 0);
    SendMessageA(Form->LCol, CB_SETCURSEL, 4, 0);
    SetText(Form->Edit3, "Index");
    Type(Form->Edit4, "1");
    Type(Form->Edit5, "4");
    EXPECT_EQ(WindowText(Form->LPos), "3 top right");
    EXPECT_EQ(WindowText(Form->LCol), "5 blue");

    const struct {
        int32_t Result;
        std::string Shown;
    } results[] = {{4, "4"}, {9002, "Attention! Error 9002"}, {-5, "-5"}, {10000, "10000"}};
    for (const auto& r : results) {
        SCOPED_TRACE(r.Shown);
        Library.Calls.clear();
        Library.Result = r.Result;
        Click(Form->Button2);
        ASSERT_EQ(Library.Calls.size(), 1u);
        EXPECT_EQ(Library.Calls[0], (TQuorvixCall{"C:\\pdf\\big.pdf", 1, 4, "Index", 3, 5}));
        EXPECT_EQ(WindowText(Form->Edit2), r.Shown);
        // Edit1 keeps the path as typed.
        EXPECT_EQ(WindowText(Form->Edit1), " C:\\pdf\\big.pdf ");
    }
    EXPECT_TRUE(Boxes.empty());
}

TEST_F(TEvents, FailuresAreReportedWithTheFullStopRuleAndTheLoopGoesOn) {
    SetText(Form->Edit1, "C:\\big.pdf");
    SetText(Form->Edit4, "1");
    SetText(Form->Edit5, "4");
    SetText(Form->LPos, "3");
    SetText(Form->Edit2, "typed");
    const struct {
        std::string Colour;
        const char* Thrown; // by the library; none: a conversion failure
        std::string Text;
    } cases[] = {
        {"x", nullptr, "'x' ist kein g\xFCltiger Integerwert."},
        {"\xFC", nullptr, "'\xFC' ist kein g\xFCltiger Integerwert."},
        {"5", "Out of memory", "Out of memory."},
        {"5", "Ends with a full stop.", "Ends with a full stop."},
        {"5", "Ends in a blank ", "Ends in a blank "},
        {"5", "", ""},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.Text);
        Boxes.clear();
        SetText(Form->LCol, c.Colour);
        Library.During = [&c] {
            if (c.Thrown != nullptr) {
                throw std::runtime_error(c.Thrown);
            }
        };
        Click(Form->Button2);
        ASSERT_EQ(Boxes.size(), 1u);
        EXPECT_EQ(Boxes[0].Text, c.Text);
        EXPECT_EQ(WindowText(Form->Edit2), "typed");
    }
    Library.During = {};
    Boxes.clear();
    SetText(Form->LCol, "5");
    Library.Result = 12;
    Click(Form->Button2);
    EXPECT_TRUE(Boxes.empty());
    EXPECT_EQ(WindowText(Form->Edit2), "12");
}

TEST_F(TEvents, TheApplicationWindowIsDisabledWhileAModalWindowIsOpen) {
    // What the error box and the file dialog find when they open: the application window
    // disabled, and "Close" on the task bar ends nothing.
    struct TSeen {
        bool ApplicationEnabled = true;
        bool MainWindowLeft = false;
    };
    auto look = [this] {
        TSeen seen;
        seen.ApplicationEnabled = IsWindowEnabled(Application().Handle()) != FALSE;
        SendMessageA(Application().Handle(), WM_SYSCOMMAND, SC_CLOSE, 0);
        Application().ProcessMessages();
        seen.MainWindowLeft = IsWindow(Form->Handle()) != FALSE;
        return seen;
    };
    std::vector<TSeen> seen;
    Application().SetFailureBoxHook([&](const TFailureBox&) { seen.push_back(look()); });
    Form->OpenDialog1.SetAnswerHook([&](OPENFILENAMEA&) -> std::optional<std::string> {
        seen.push_back(look());
        return std::nullopt;
    });
    Click(Form->Button2);
    Click(Form->Button1);
    ASSERT_EQ(seen.size(), 2u);
    for (const TSeen& modal : seen) {
        EXPECT_FALSE(modal.ApplicationEnabled);
        EXPECT_TRUE(modal.MainWindowLeft);
    }
    EXPECT_TRUE(IsWindowEnabled(Application().Handle()));
}

TEST_F(TEvents, SelectAFileFillsEdit1AndOffersTheLastFileAgain) {
    std::vector<OPENFILENAMEA> seen;
    std::vector<std::string> offered;
    std::optional<std::string> answer = "C:\\pdf\\big.pdf";
    Form->OpenDialog1.SetAnswerHook([&](OPENFILENAMEA& settings) {
        seen.push_back(settings);
        offered.emplace_back(settings.lpstrFile);
        return answer;
    });
    SetText(Form->Edit1, "typed before");
    Click(Form->Button1);
    EXPECT_EQ(WindowText(Form->Edit1), "C:\\pdf\\big.pdf");

    // Cancelled, and failed with a name too long for the buffer: Edit1 keeps what it has.
    SetText(Form->Edit1, "typed later");
    answer = std::nullopt;
    Click(Form->Button1);
    EXPECT_EQ(WindowText(Form->Edit1), "typed later");
    answer = "C:\\" + std::string(300, 'a');
    Click(Form->Button1);
    EXPECT_EQ(WindowText(Form->Edit1), "typed later");

    ASSERT_EQ(seen.size(), 3u);
    EXPECT_EQ(offered[0], "");
    EXPECT_EQ(offered[1], "C:\\pdf\\big.pdf");
    EXPECT_EQ(offered[2], "C:\\pdf\\big.pdf");
    const OPENFILENAMEA& settings = seen[0];
    EXPECT_EQ(settings.hwndOwner, Form->Handle());
    EXPECT_EQ(settings.lpstrFilter, nullptr);
    EXPECT_EQ(settings.lpstrDefExt, nullptr);
    EXPECT_EQ(settings.lpstrInitialDir, nullptr);
    EXPECT_EQ(settings.lpstrTitle, nullptr);
    EXPECT_EQ(settings.nMaxFile, 260u);
    const DWORD wanted = OFN_HIDEREADONLY | OFN_ENABLESIZING | OFN_EXPLORER | OFN_ENABLEHOOK;
    EXPECT_EQ(settings.Flags & wanted, wanted);
    EXPECT_EQ(settings.Flags & (OFN_FILEMUSTEXIST | OFN_PATHMUSTEXIST | OFN_ALLOWMULTISELECT |
                                OFN_NOCHANGEDIR | OFN_CREATEPROMPT),
              0u);
    EXPECT_NE(settings.lpfnHook, nullptr);
}

// The real dialog, answered from a timer inside its own message loop: where it stands, then a
// name typed into its name field and confirmed.
struct TDialogVisit {
    std::string Name;
    RECT Frame{};
    HWND Dialog = nullptr;
    bool OwnerEnabled = true;
    HWND Owner = nullptr;
};
TDialogVisit* Visit = nullptr;

BOOL CALLBACK FindDialog(HWND window, LPARAM) {
    char name[16] = {};
    GetClassNameA(window, name, sizeof(name));
    if (std::string(name) == "#32770" && IsWindowVisible(window)) {
        Visit->Dialog = window;
        return FALSE;
    }
    return TRUE;
}

void CALLBACK AnswerDialog(HWND, UINT, UINT_PTR timer, DWORD) {
    EnumThreadWindows(GetCurrentThreadId(), &FindDialog, 0);
    if (Visit->Dialog == nullptr) {
        return;
    }
    KillTimer(nullptr, timer);
    GetWindowRect(Visit->Dialog, &Visit->Frame);
    Visit->OwnerEnabled = IsWindowEnabled(Visit->Owner) != FALSE;
    // The name field: the combo box cmb13 of the Explorer-style dialog, or the edit edt1.
    HWND field = GetDlgItem(Visit->Dialog, 0x47C);
    if (field == nullptr) {
        field = GetDlgItem(Visit->Dialog, 0x480);
    }
    SetWindowTextA(field, Visit->Name.c_str());
    PostMessageA(Visit->Dialog, WM_COMMAND, IDOK, 0);
}

TEST_F(TEvents, TheSystemsDialogIsPlacedAThirdDownAndTakesANameThatDoesNotExist) {
    TDialogVisit visit;
    visit.Name = "C:\\windows\\no-such-file.pdf";
    visit.Owner = Form->Handle();
    Visit = &visit;
    SetTimer(nullptr, 0, 200, &AnswerDialog);
    Click(Form->Button1);
    Visit = nullptr;
    ASSERT_NE(visit.Dialog, nullptr);
    EXPECT_EQ(WindowText(Form->Edit1), "C:\\windows\\no-such-file.pdf");
    EXPECT_FALSE(visit.OwnerEnabled); // modal to the window

    MONITORINFO monitor{};
    monitor.cbSize = sizeof(monitor);
    GetMonitorInfoA(MonitorFromWindow(Form->Handle(), MONITOR_DEFAULTTONEAREST), &monitor);
    const RECT& work = monitor.rcWork;
    const TPoint expected = DialogPosition(
        TRect{work.left, work.top, work.right - work.left, work.bottom - work.top},
        TSize{visit.Frame.right - visit.Frame.left, visit.Frame.bottom - visit.Frame.top});
    EXPECT_EQ(visit.Frame.left, expected.X);
    EXPECT_EQ(visit.Frame.top, expected.Y);
    EXPECT_TRUE(Boxes.empty());
}

} // namespace
} // namespace tarn::test
