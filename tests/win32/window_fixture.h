#pragma once

// A window Form1 for one test: the program's window on a recording library function, shown as at
// start, with the error box and the file dialog answered by the test.

#include "tests/support/recording_library.h"
#include "win32/application.h"
#include "win32/main_window.h"

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

namespace tarn::test {

class TWindowTest : public ::testing::Test {
protected:
    void SetUp() override {
        Application().SetFailureBoxHook([this](const TFailureBox& box) { Boxes.push_back(box); });
        Form = std::make_unique<TForm1>(Application(), Library.Function());
        Application().ShowMainWindow(SW_SHOWNORMAL);
        Application().ProcessMessages();
    }

    void TearDown() override {
        Form.reset();
        Application().SetFailureBoxHook({});
        Application().ProcessMessages();
    }

    static TApplication& Application() { return *TApplication::Current(); }

    // Lets the messages run until `condition` holds, for at most two seconds (the window
    // manager answers in its own time); returns whether it holds.
    template <typename TCondition> bool WaitFor(TCondition condition) {
        for (int i = 0; i < 200; ++i) {
            Application().ProcessMessages();
            if (condition()) {
                return true;
            }
            Sleep(10);
        }
        return condition();
    }

    // Clicks `button` as the user does, through its BM_CLICK, and lets the messages run.
    void Click(HWND button) {
        SendMessageA(button, BM_CLICK, 0, 0);
        Application().ProcessMessages();
    }

    // Types `text` into `control` one character at a time, as the keyboard does.
    void Type(HWND control, const std::string& text) {
        for (const char c : text) {
            SendMessageA(control, WM_CHAR, static_cast<unsigned char>(c), 1);
        }
        Application().ProcessMessages();
    }

    TRecordingLibrary Library;
    std::unique_ptr<TForm1> Form;
    std::vector<TFailureBox> Boxes;
};

} // namespace tarn::test
