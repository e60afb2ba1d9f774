// The Win32 window as the layout describes it, at the screen resolution the test runs on (96 or
// 120 pixels per inch, TARN_EXPECTED_DPI): every control's kind, rectangle, font, text and tab
// order against the layout model of core/ (the Qt window is held against the same model), and
// the window's caption, outer geometry, colours, lists, focus, scroll bars and start states.
#include "core/adapted_layout.h"
#include "tests/core/layout_printers.h"
#include "tests/win32/window_fixture.h"
#include "win32/ansi_text.h"
#include "win32/fonts.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <string>

namespace tarn::test {
namespace {

const std::string Caption = "Tarn_Quorvix - To test the dll Quorvix.dll";

int ExpectedPixelsPerInch() {
    const char* value = std::getenv("TARN_EXPECTED_DPI");
    return value != nullptr && std::string(value) == "96" ? 96 : 120;
}

// The face GDI draws for "MS Sans Serif": the font itself, or what stands in for it in a prefix
// without it (TARN_EXPECTED_FACE).
std::string ExpectedFace() {
    const char* value = std::getenv("TARN_EXPECTED_FACE");
    return value != nullptr ? value : "MS Sans Serif";
}

std::string ClassName(HWND window) {
    char name[64] = {};
    GetClassNameA(window, name, sizeof(name));
    return name;
}

const char* KindOf(HWND control) {
    const std::string name = ClassName(control);
    if (name == "Static") {
        return "label";
    }
    if (name == "Edit") {
        return "edit";
    }
    if (name == "Button") {
        return "button";
    }
    if (name == "ComboBox") {
        return "list";
    }
    return "other";
}

TRect ClientRect(HWND parent, HWND control) {
    RECT rect{};
    GetWindowRect(control, &rect);
    MapWindowPoints(nullptr, parent, reinterpret_cast<POINT*>(&rect), 2);
    return TRect{rect.left, rect.top, rect.right - rect.left, rect.bottom - rect.top};
}

// The font a control draws with, as GDI realises it.
struct TLiveFont {
    std::string Face; // the realised face
    TFontSpec Asked;  // as asked for
    int TextHeight = 0;
};

TLiveFont FontOf(HWND control) {
    const auto font = reinterpret_cast<HFONT>(SendMessageA(control, WM_GETFONT, 0, 0));
    LOGFONTA logical{};
    GetObjectA(font, sizeof(logical), &logical);
    TLiveFont live;
    live.Asked = TFontSpec{logical.lfFaceName, -logical.lfHeight, logical.lfWeight >= FW_BOLD};
    HDC context = CreateCompatibleDC(nullptr);
    HGDIOBJ previous = SelectObject(context, font);
    char face[LF_FACESIZE] = {};
    GetTextFaceA(context, LF_FACESIZE, face);
    live.Face = face;
    SelectObject(context, previous);
    DeleteDC(context);
    live.TextHeight = TGdiMeasure::TextHeight(font);
    return live;
}

class TWindowLayout : public TWindowTest {};

TEST_F(TWindowLayout, TheScreenHasTheResolutionOfTheRun) {
    EXPECT_EQ(ScreenPixelsPerInch(), ExpectedPixelsPerInch());
}

TEST_F(TWindowLayout, ControlsMatchTheLayoutModel) {
    const TAdaptedLayout model =
        AdaptLayout(ReadFormLayout(LayoutResource(Application().Instance())), ScreenPixelsPerInch(),
                    TGdiMeasure());
    ASSERT_EQ(model.Controls.size(), 17u);

    // The tab order, walked from Edit1 as Tab walks it.
    std::vector<HWND> tabSequence;
    for (HWND control = Form->Edit1; control != nullptr;
         control = GetNextDlgTabItem(Form->Handle(), control, FALSE)) {
        if (!tabSequence.empty() && control == tabSequence.front()) {
            break;
        }
        tabSequence.push_back(control);
        ASSERT_LT(tabSequence.size(), 20u);
    }

    for (const TControlRow& row : model.Controls) {
        SCOPED_TRACE(row.Name);
        HWND control = Form->Component(row.Name);
        ASSERT_NE(control, nullptr);
        EXPECT_STREQ(KindOf(control), ControlKindName(row.Kind));
        EXPECT_EQ(ClientRect(Form->Handle(), control), row.Rect);
        const TLiveFont font = FontOf(control);
        EXPECT_EQ(font.Face, ExpectedFace());
        EXPECT_EQ(font.Asked, row.Font);
        EXPECT_EQ(WindowText(control), AnsiFromUtf8(row.Text));
        const auto place = std::find(tabSequence.begin(), tabSequence.end(), control);
        EXPECT_EQ(place == tabSequence.end() ? -1 : static_cast<int>(place - tabSequence.begin()),
                  row.TabOrder);
        const LONG style = GetWindowLongA(control, GWL_STYLE);
        EXPECT_EQ((style & WS_TABSTOP) != 0, row.TabOrder >= 0);
        if (row.Kind == TControlKind::Label && row.Name != "Label8") {
            // Fitted to its one line of text.
            EXPECT_EQ(row.Rect.Height, font.TextHeight);
            EXPECT_EQ(row.Rect.Width, TGdiMeasure::FittedSize(AnsiFromUtf8(row.Text),
                                                              reinterpret_cast<HFONT>(SendMessageA(
                                                                  control, WM_GETFONT, 0, 0)))
                                          .Width);
        }
    }
}

TEST_F(TWindowLayout, FontsAndControlsFollowTheScreen) {
    // MS Sans Serif has the design's text height 16 at 14 pixels on a screen of 120 pixels per
    // inch: nothing scales. At 96 the window's font gets 11 pixels (11.2), whose text height 13
    // scales the controls by 13 / 16, as in the Qt window.
    const TLiveFont font = FontOf(Form->Edit1); // the window's font
    if (ExpectedPixelsPerInch() == 120) {
        EXPECT_EQ(font.Asked, (TFontSpec{"MS Sans Serif", 14, false}));
        EXPECT_EQ(font.TextHeight, 16);
        EXPECT_EQ(ClientRect(Form->Handle(), Form->Edit1), (TRect{20, 36, 602, 24}));
        EXPECT_EQ(ClientRect(Form->Handle(), Form->Label8), (TRect{24, 192, 321, 113}));
        EXPECT_EQ(FontOf(Form->Button2).Asked, (TFontSpec{"MS Sans Serif", 17, true}));
    } else {
        EXPECT_EQ(font.Asked, (TFontSpec{"MS Sans Serif", 11, false}));
        EXPECT_EQ(font.TextHeight, 13);
        EXPECT_EQ(ClientRect(Form->Handle(), Form->Edit1), (TRect{16, 29, 489, 21}));
        EXPECT_EQ(ClientRect(Form->Handle(), Form->Label8), (TRect{20, 156, 260, 92}));
        EXPECT_EQ(FontOf(Form->Button2).Asked, (TFontSpec{"MS Sans Serif", 14, true}));
    }
    // Edits and lists: their font's text height plus 8.
    for (HWND control : {Form->Edit1, Form->Edit4, Form->LPos, Form->LCol}) {
        EXPECT_EQ(ClientRect(Form->Handle(), control).Height, FontOf(control).TextHeight + 8);
    }
}

TEST_F(TWindowLayout, WindowHasItsCaptionOuterGeometryAndFrame) {
    EXPECT_EQ(ClassName(Form->Handle()), "TForm1");
    EXPECT_EQ(WindowText(Form->Handle()), Caption);
    // The window manager may show the window elsewhere for a moment before it takes the place
    // the window asks for.
    auto outerRect = [this] {
        RECT outer{};
        GetWindowRect(Form->Handle(), &outer);
        return TRect{outer.left, outer.top, outer.right - outer.left, outer.bottom - outer.top};
    };
    WaitFor([&] { return outerRect() == TRect{433, 139, 691, 400}; });
    EXPECT_EQ(outerRect(), (TRect{433, 139, 691, 400}));
    const LONG style = GetWindowLongA(Form->Handle(), GWL_STYLE);
    for (const LONG flag :
         {WS_CAPTION, WS_SYSMENU, WS_THICKFRAME, WS_MINIMIZEBOX, WS_MAXIMIZEBOX}) {
        EXPECT_EQ(style & flag, flag);
    }
    // No scroll bars while the controls fit.
    EXPECT_EQ(style & (WS_HSCROLL | WS_VSCROLL), 0);
}

TEST_F(TWindowLayout, TheApplicationWindowCarriesTheTitleAndTheIcon) {
    EXPECT_EQ(Application().Title(), "win32_window_tests");
    // The main window is owned by the application window, which has the task bar button.
    EXPECT_EQ(GetWindow(Form->Handle(), GW_OWNER), Application().Handle());
    EXPECT_EQ(WindowText(Application().Handle()), Application().Title());
    EXPECT_EQ(GetWindow(Application().Handle(), GW_OWNER), nullptr);
    EXPECT_EQ(GetWindowLongA(Application().Handle(), GWL_EXSTYLE) & WS_EX_TOOLWINDOW, 0);
    EXPECT_TRUE(IsWindowVisible(Application().Handle()));
    EXPECT_NE(Application().Icon(), nullptr);
    EXPECT_NE(Application().SmallIcon(), nullptr);
    EXPECT_EQ(reinterpret_cast<HICON>(GetClassLongPtrA(Form->Handle(), GCLP_HICON)),
              Application().Icon());
}

TEST_F(TWindowLayout, BackgroundIsSilverAndLabel8Transparent) {
    RedrawWindow(Form->Handle(), nullptr, nullptr,
                 RDW_INVALIDATE | RDW_ERASE | RDW_ALLCHILDREN | RDW_UPDATENOW);
    RECT client{};
    GetClientRect(Form->Handle(), &client);
    const TRect label8 = ClientRect(Form->Handle(), Form->Label8);
    HDC context = GetDC(Form->Handle());
    EXPECT_EQ(GetPixel(context, client.right - 8, client.bottom - 8), RGB(192, 192, 192));
    EXPECT_EQ(GetPixel(context, label8.Right() - 2, label8.Bottom() - 2), RGB(192, 192, 192));
    EXPECT_EQ(GetPixel(context, 4, 4), RGB(192, 192, 192));
    ReleaseDC(Form->Handle(), context);
    const LONG style = GetWindowLongA(Form->Label8, GWL_STYLE);
    EXPECT_EQ(style & SS_TYPEMASK, SS_LEFT); // wraps at word boundaries
    EXPECT_NE(style & SS_NOPREFIX, 0);
    EXPECT_EQ(GetWindowLongA(Form->Label1, GWL_STYLE) & SS_TYPEMASK, SS_LEFTNOWORDWRAP);
}

TEST_F(TWindowLayout, ListsAreEditableAndShowAllTheirEntries) {
    const struct {
        HWND List;
        std::vector<std::string> Entries;
    } lists[] = {
        {Form->LPos,
         {"1 top left", "2 top centered", "3 top right", "4 bottom left", "5 bottom centered",
          "6 bottom right"}},
        {Form->LCol, {"1 black", "2 white", "3 red", "4 green", "5 blue", "6 grey", "7 yellow"}},
    };
    for (const auto& list : lists) {
        SCOPED_TRACE(list.Entries.front());
        EXPECT_EQ(GetWindowLongA(list.List, GWL_STYLE) & 3, CBS_DROPDOWN);
        std::vector<std::string> entries;
        const LRESULT count = SendMessageA(list.List, CB_GETCOUNT, 0, 0);
        for (LRESULT i = 0; i < count; ++i) {
            char text[64] = {};
            SendMessageA(list.List, CB_GETLBTEXT, static_cast<WPARAM>(i),
                         reinterpret_cast<LPARAM>(text));
            entries.emplace_back(text);
        }
        EXPECT_EQ(entries, list.Entries);
        EXPECT_EQ(SendMessageA(list.List, CB_GETCURSEL, 0, 0), CB_ERR);
        EXPECT_EQ(WindowText(list.List), "");
        // Dropped, the list has room for eight entries, so every entry shows at once.
        COMBOBOXINFO info{};
        info.cbSize = sizeof(info);
        ASSERT_TRUE(GetComboBoxInfo(list.List, &info));
        SendMessageA(list.List, CB_SHOWDROPDOWN, TRUE, 0);
        RECT shown{};
        GetClientRect(info.hwndList, &shown);
        SendMessageA(list.List, CB_SHOWDROPDOWN, FALSE, 0);
        const auto itemHeight = static_cast<int>(SendMessageA(list.List, CB_GETITEMHEIGHT, 0, 0));
        EXPECT_GE(shown.bottom - shown.top, static_cast<int>(list.Entries.size()) * itemHeight);
    }
    // Typing adds no entry.
    Type(Form->LCol, "9 pink");
    EXPECT_EQ(WindowText(Form->LCol), "9 pink");
    EXPECT_EQ(SendMessageA(Form->LCol, CB_GETCOUNT, 0, 0), 7);
}

TEST_F(TWindowLayout, FocusStartsInEdit1) {
    EXPECT_EQ(GetFocus(), Form->Edit1);
}

TEST_F(TWindowLayout, EditsHaveNoLengthLimitAndNoButtonIsTheDefault) {
    for (HWND edit : {Form->Edit1, Form->Edit2, Form->Edit3, Form->Edit4, Form->Edit5}) {
        EXPECT_GE(static_cast<DWORD>(SendMessageA(edit, EM_GETLIMITTEXT, 0, 0)), 0x7FFFFFFEu);
    }
    const std::string longText = "1" + std::string(40000, 'x');
    SetWindowTextAnsi(Form->Edit3, longText);
    SetWindowTextAnsi(Form->LPos, longText);
    EXPECT_EQ(WindowText(Form->Edit3), longText);
    EXPECT_EQ(WindowText(Form->LPos), longText);
    for (HWND button : {Form->Button1, Form->Button2}) {
        EXPECT_EQ(GetWindowLongA(button, GWL_STYLE) & BS_TYPEMASK, BS_PUSHBUTTON);
    }
    // Return and Escape in a field start nothing: with the fields empty, "Start!" would report a
    // failure.
    for (HWND field : {Form->Edit1, Form->Edit5}) {
        SetFocus(field);
        for (const int key : {VK_RETURN, VK_ESCAPE}) {
            PostMessageA(field, WM_KEYDOWN, static_cast<WPARAM>(key), 1);
            PostMessageA(field, WM_KEYUP, static_cast<WPARAM>(key), 1);
        }
        Application().ProcessMessages();
    }
    EXPECT_TRUE(Boxes.empty());
    EXPECT_TRUE(Library.Calls.empty());
    EXPECT_TRUE(IsWindow(Form->Handle()));
}

TEST_F(TWindowLayout, ControlsStayWhenResizedAndScrollBarsAppear) {
    std::vector<TRect> before;
    for (const TControlRow& row : Form->Adapted().Controls) {
        before.push_back(ClientRect(Form->Handle(), Form->Component(row.Name)));
    }
    const auto now = [&] {
        std::vector<TRect> places;
        for (const TControlRow& row : Form->Adapted().Controls) {
            places.push_back(ClientRect(Form->Handle(), Form->Component(row.Name)));
        }
        return places;
    };
    SetWindowPos(Form->Handle(), nullptr, 0, 0, 300, 200, SWP_NOMOVE | SWP_NOZORDER);
    Application().ProcessMessages();
    EXPECT_EQ(now(), before);
    LONG style = GetWindowLongA(Form->Handle(), GWL_STYLE);
    EXPECT_NE(style & WS_HSCROLL, 0);
    EXPECT_NE(style & WS_VSCROLL, 0);

    // Scrolled to the end, the right-most and lowest controls are inside the client area.
    SendMessageA(Form->Handle(), WM_HSCROLL, SB_BOTTOM, 0);
    SendMessageA(Form->Handle(), WM_VSCROLL, SB_BOTTOM, 0);
    RECT client{};
    GetClientRect(Form->Handle(), &client);
    for (const TRect& place : now()) {
        EXPECT_LE(place.Right(), client.right);
        EXPECT_LE(place.Bottom(), client.bottom);
    }
    SendMessageA(Form->Handle(), WM_HSCROLL, SB_TOP, 0);
    SendMessageA(Form->Handle(), WM_VSCROLL, SB_TOP, 0);
    EXPECT_EQ(now(), before);

    SetWindowPos(Form->Handle(), nullptr, 0, 0, 1000, 700, SWP_NOMOVE | SWP_NOZORDER);
    Application().ProcessMessages();
    EXPECT_EQ(now(), before);
    style = GetWindowLongA(Form->Handle(), GWL_STYLE);
    EXPECT_EQ(style & (WS_HSCROLL | WS_VSCROLL), 0);
}

TEST_F(TWindowLayout, StartsMaximizedOrMinimizedOnRequest) {
    Form.reset();
    const struct {
        int Request;
        bool Maximized;
        bool Minimized;
    } cases[] = {
        {SW_SHOWMAXIMIZED, true, false}, {SW_SHOWMINNOACTIVE, false, true},
        {SW_SHOWMINIMIZED, false, true}, {SW_SHOWDEFAULT, false, false},
        {SW_SHOWNORMAL, false, false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.Request);
        TForm1 form(Application(), Library.Function());
        Application().ShowMainWindow(c.Request);
        Application().ProcessMessages();
        EXPECT_EQ(IsZoomed(form.Handle()) != FALSE, c.Maximized);
        EXPECT_EQ(IsIconic(Application().Handle()) != FALSE, c.Minimized);
        EXPECT_EQ(IsWindowVisible(form.Handle()) != FALSE, !c.Minimized);
        // Restored, it takes its layout place and size. The window manager learns of the
        // minimizing in its own time and may minimize again a restore that came before it:
        // restore until it stays.
        EXPECT_TRUE(WaitFor([&] {
            if (c.Minimized && IsIconic(Application().Handle())) {
                SendMessageA(Application().Handle(), WM_SYSCOMMAND, SC_RESTORE, 0);
            } else if (!c.Minimized && IsZoomed(form.Handle())) {
                ShowWindow(form.Handle(), SW_RESTORE);
            }
            return IsWindowVisible(form.Handle()) && !IsIconic(Application().Handle()) &&
                   !IsZoomed(form.Handle());
        }));
        RECT outer{};
        GetWindowRect(form.Handle(), &outer);
        EXPECT_EQ(outer.left, 433);
        EXPECT_EQ(outer.top, 139);
        EXPECT_EQ(outer.right - outer.left, 691);
        EXPECT_EQ(outer.bottom - outer.top, 400);
    }
}

} // namespace
} // namespace tarn::test
