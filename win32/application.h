#pragma once

// The application object: its title and icon, the application window that carries the title on
// the task bar, the message loop, and the central handler that reports the failures raised in
// event handlers.

#include "win32/windows_api.h"

#include <functional>
#include <string>
#include <vector>

namespace tarn {

// What the central handler shows for one failure.
struct TFailureBox {
    HWND Owner = nullptr;
    std::string Text;    // ANSI
    std::string Caption; // ANSI
    UINT Type = 0;       // MB_ICONERROR | MB_OK
};

// The one application object of the program.
//
// Its window (class "TApplication", no size, never on the screen) carries the application
// title and the task bar button, and owns the main window; minimizing the main window minimizes
// it, restoring it from the task bar restores the main window. While a modal window (the error
// box, the file dialog) is open, the application window is disabled with the others: "Close"
// on the task bar brings the modal window forward instead, minimizing hides the modal window
// with the rest, and restoring shows it again and activates it.
class TApplication {
public:
    // Called with the error box in place of showing it; lets a test read the box.
    using TFailureBoxHook = std::function<void(const TFailureBox& box)>;

    // Sets up the application: title from the program file, icon MAINICON, the application
    // window. Throws std::runtime_error when the window cannot be made.
    explicit TApplication(HINSTANCE instance);
    ~TApplication();
    TApplication(const TApplication&) = delete;
    TApplication& operator=(const TApplication&) = delete;

    HINSTANCE Instance() const { return ModuleInstance; }
    // The application title: the caption of error boxes and of the task bar button.
    const std::string& Title() const { return ApplicationTitle; }
    // The program's icon MAINICON, in the system's large and small sizes.
    HICON Icon() const { return LargeIcon; }
    HICON SmallIcon() const { return SmallIconHandle; }
    // The application window.
    HWND Handle() const { return Window; }

    // Makes `window` the main window: the application window follows it, and closing it ends
    // the message loop.
    void SetMainWindow(HWND window) { MainWindow = window; }
    HWND MainWindowHandle() const { return MainWindow; }

    // Shows the main window as the system asked the program to start (`showCommand`, the
    // nCmdShow of WinMain): maximized for SW_SHOWMAXIMIZED, minimized without activation for the
    // minimizing requests, otherwise at its layout position.
    void ShowMainWindow(int showCommand);

    // Minimizes the application: hides every window of the program with it.
    void Minimize();

    // Restores the minimized application: shows the windows Minimize() hid, the main window
    // among them, and activates the top one that takes input (the modal window, if one is open).
    void Restore();

    // While one lives, a modal window is open: the application window is disabled (the modal
    // window disables its owner, the main window, itself).
    class TModalScope {
    public:
        explicit TModalScope(TApplication& application);
        ~TModalScope();
        TModalScope(const TModalScope&) = delete;
        TModalScope& operator=(const TModalScope&) = delete;

    private:
        TApplication& Owner;
    };

    // Runs the message loop until the main window is closed; returns the exit code, 0.
    int Run();

    // Dispatches every message waiting in the queue and returns; for tests.
    void ProcessMessages();

    // Shows the modal error box for a failure whose message is `message` (ANSI): error icon, one
    // OK button, caption Title(), text FailureReportText(message), owned by `owner`, the
    // application window disabled while it is open (TModalScope). Does nothing while an error
    // box is already open.
    void ReportFailure(const std::string& message, HWND owner);

    // Replaces showing the error box by `hook` (none: show it).
    void SetFailureBoxHook(TFailureBoxHook hook) { FailureBoxHook = std::move(hook); }

    // Returns the application object, null before it is made.
    static TApplication* Current();

private:
    static LRESULT CALLBACK WindowProcedure(HWND window, UINT message, WPARAM wParam,
                                            LPARAM lParam);
    void DispatchOne(MSG& message);
    // The program's shown top-level windows, the application window's own, top first.
    std::vector<HWND> ShownWindows() const;
    void ActivateTopWindow();

    HINSTANCE ModuleInstance;
    std::string ApplicationTitle;
    HICON LargeIcon = nullptr;
    HICON SmallIconHandle = nullptr;
    HWND Window = nullptr;
    HWND MainWindow = nullptr;
    TFailureBoxHook FailureBoxHook;
    bool FailureBoxOpen = false;
    int ModalLevel = 0;
    std::vector<HWND> HiddenByMinimize; // top first
};

} // namespace tarn
