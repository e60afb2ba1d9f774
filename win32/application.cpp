#include "win32/application.h"

#include "core/application_title.h"
#include "core/failure_report.h"
#include "win32/ansi_text.h"

#include <stdexcept>
#include <vector>

namespace tarn {

namespace {

constexpr const char* ApplicationWindowClass = "TApplication";
// Posted to the application window to pass the focus on to the main window.
constexpr UINT TakeFocusMessage = WM_APP + 1;

TApplication* TheApplication = nullptr;

std::string ProgramFilePath(HINSTANCE instance) {
    std::vector<char> buffer(MAX_PATH);
    for (;;) {
        const DWORD length =
            GetModuleFileNameA(instance, buffer.data(), static_cast<DWORD>(buffer.size()));
        if (length == 0) {
            return {};
        }
        if (length < buffer.size()) {
            return std::string(buffer.data(), length);
        }
        buffer.resize(buffer.size() * 2);
    }
}

HICON LoadProgramIcon(HINSTANCE instance, int metricX, int metricY) {
    return static_cast<HICON>(LoadImageA(instance, "MAINICON", IMAGE_ICON,
                                         GetSystemMetrics(metricX), GetSystemMetrics(metricY),
                                         LR_DEFAULTCOLOR));
}

std::string LowerCase(const std::string& text) {
    std::string lower = text;
    if (!lower.empty()) {
        CharLowerBuffA(lower.data(), static_cast<DWORD>(lower.size()));
    }
    return lower;
}

struct TWindowSearch {
    HWND Root;
    std::vector<HWND> Found;
};

// Whether `window` is owned by `root`, directly or through its owner. (GetAncestor's root owner
// stops at an owned window that is no pop-up, such as the main window.)
bool IsOwnedBy(HWND window, HWND root) {
    for (HWND owner = GetWindow(window, GW_OWNER); owner != nullptr;
         owner = GetWindow(owner, GW_OWNER)) {
        if (owner == root) {
            return true;
        }
    }
    return false;
}

BOOL CALLBACK CollectShownWindow(HWND window, LPARAM context) {
    auto* search = reinterpret_cast<TWindowSearch*>(context);
    if (IsWindowVisible(window) && IsOwnedBy(window, search->Root)) {
        search->Found.push_back(window);
    }
    return TRUE;
}

} // namespace

TApplication::TApplication(HINSTANCE instance) : ModuleInstance(instance) {
    ApplicationTitle = ApplicationTitleFromPath(ProgramFilePath(instance), &LowerCase);
    LargeIcon = LoadProgramIcon(instance, SM_CXICON, SM_CYICON);
    SmallIconHandle = LoadProgramIcon(instance, SM_CXSMICON, SM_CYSMICON);

    WNDCLASSEXA windowClass{};
    windowClass.cbSize = sizeof(windowClass);
    windowClass.lpfnWndProc = &TApplication::WindowProcedure;
    windowClass.hInstance = instance;
    windowClass.hIcon = LargeIcon;
    windowClass.hIconSm = SmallIconHandle;
    windowClass.hCursor = LoadCursor(nullptr, IDC_ARROW);
    windowClass.lpszClassName = ApplicationWindowClass;
    if (RegisterClassExA(&windowClass) == 0 && GetLastError() != ERROR_CLASS_ALREADY_EXISTS) {
        throw std::runtime_error("The application window class cannot be registered: " +
                                 SystemErrorText(GetLastError()));
    }
    // No size: the window is never drawn; it carries the title and the task bar button.
    Window = CreateWindowExA(0, ApplicationWindowClass, ApplicationTitle.c_str(),
                             WS_POPUP | WS_CAPTION | WS_CLIPSIBLINGS | WS_SYSMENU | WS_MINIMIZEBOX,
                             GetSystemMetrics(SM_CXSCREEN) / 2, GetSystemMetrics(SM_CYSCREEN) / 2,
                             0, 0, nullptr, nullptr, instance, nullptr);
    if (Window == nullptr) {
        throw std::runtime_error("The application window cannot be made: " +
                                 SystemErrorText(GetLastError()));
    }
    SetWindowLongPtrA(Window, GWLP_USERDATA, reinterpret_cast<LONG_PTR>(this));
    TheApplication = this;
}

TApplication::~TApplication() {
    if (TheApplication == this) {
        TheApplication = nullptr;
    }
    if (Window != nullptr) {
        SetWindowLongPtrA(Window, GWLP_USERDATA, 0);
        DestroyWindow(Window);
    }
    if (LargeIcon != nullptr) {
        DestroyIcon(LargeIcon);
    }
    if (SmallIconHandle != nullptr) {
        DestroyIcon(SmallIconHandle);
    }
}

TApplication* TApplication::Current() {
    return TheApplication;
}

void TApplication::ShowMainWindow(int showCommand) {
    ShowWindow(Window, SW_SHOWNOACTIVATE);
    switch (showCommand) {
    case SW_SHOWMAXIMIZED:
        ShowWindow(MainWindow, SW_SHOWMAXIMIZED);
        break;
    case SW_SHOWMINIMIZED:
    case SW_SHOWMINNOACTIVE:
    case SW_MINIMIZE:
        Minimize();
        break;
    default:
        ShowWindow(MainWindow, SW_SHOWNORMAL);
        break;
    }
    if (MainWindow != nullptr) {
        UpdateWindow(MainWindow);
    }
}

std::vector<HWND> TApplication::ShownWindows() const {
    TWindowSearch search{Window, {}};
    // EnumThreadWindows goes from the top of the z-order down.
    EnumThreadWindows(GetCurrentThreadId(), &CollectShownWindow, reinterpret_cast<LPARAM>(&search));
    return search.Found;
}

void TApplication::Minimize() {
    // Windows hides the windows an iconic window owns; hiding them first says so for every
    // system, and keeps a window manager from iconifying them with their owner, from which a
    // modal window would not come back when it is shown again.
    const std::vector<HWND> shown = ShownWindows();
    HiddenByMinimize.insert(HiddenByMinimize.end(), shown.begin(), shown.end());
    for (HWND window : shown) {
        ShowWindow(window, SW_HIDE);
    }
    if (MainWindow != nullptr) {
        ShowWindow(MainWindow, SW_HIDE);
    }
    ShowWindow(Window, SW_SHOWMINNOACTIVE);
}

void TApplication::Restore() {
    // ShowWindow, not the system command: the system ignores that while the window is disabled.
    if (IsIconic(Window)) {
        ShowWindow(Window, SW_SHOWNOACTIVATE);
    }
    if (MainWindow != nullptr && !IsWindowVisible(MainWindow)) {
        ShowWindow(MainWindow, SW_SHOW);
    }
    // Bottom first, so that the modal window ends on top of its owner.
    const std::vector<HWND> hidden = std::move(HiddenByMinimize);
    HiddenByMinimize.clear();
    for (auto window = hidden.rbegin(); window != hidden.rend(); ++window) {
        if (IsWindow(*window) && *window != MainWindow) {
            ShowWindow(*window, SW_SHOWNA);
        }
    }
    ActivateTopWindow();
}

void TApplication::ActivateTopWindow() {
    for (HWND window : ShownWindows()) {
        if (IsWindowEnabled(window)) {
            SetForegroundWindow(window);
            SetActiveWindow(window);
            if (window == MainWindow) {
                SetFocus(MainWindow);
            }
            return;
        }
    }
}

TApplication::TModalScope::TModalScope(TApplication& application) : Owner(application) {
    if (Owner.ModalLevel++ == 0 && Owner.Window != nullptr) {
        EnableWindow(Owner.Window, FALSE);
    }
}

TApplication::TModalScope::~TModalScope() {
    if (--Owner.ModalLevel == 0 && Owner.Window != nullptr) {
        EnableWindow(Owner.Window, TRUE);
    }
}

void TApplication::DispatchOne(MSG& message) {
    // Tab and Shift+Tab move between the main window's controls; no button is the default, so
    // Return and Escape in a field start nothing.
    if (MainWindow != nullptr && IsDialogMessageA(MainWindow, &message)) {
        return;
    }
    TranslateMessage(&message);
    DispatchMessageA(&message);
}

int TApplication::Run() {
    MSG message{};
    for (;;) {
        const BOOL got = GetMessageA(&message, nullptr, 0, 0);
        if (got == 0) {
            return static_cast<int>(message.wParam);
        }
        if (got == -1) {
            return 1;
        }
        DispatchOne(message);
    }
}

void TApplication::ProcessMessages() {
    MSG message{};
    while (PeekMessageA(&message, nullptr, 0, 0, PM_REMOVE)) {
        if (message.message == WM_QUIT) {
            PostQuitMessage(static_cast<int>(message.wParam));
            return;
        }
        DispatchOne(message);
    }
}

void TApplication::ReportFailure(const std::string& message, HWND owner) {
    if (FailureBoxOpen) {
        return;
    }
    FailureBoxOpen = true;
    struct TReset {
        bool& Flag;
        ~TReset() { Flag = false; }
    } reset{FailureBoxOpen};

    TFailureBox box{owner, FailureReportText(message), ApplicationTitle, MB_ICONERROR | MB_OK};
    TModalScope modal(*this);
    if (FailureBoxHook) {
        FailureBoxHook(box);
    } else {
        MessageBoxA(box.Owner, box.Text.c_str(), box.Caption.c_str(), box.Type);
    }
}

LRESULT CALLBACK TApplication::WindowProcedure(HWND window, UINT message, WPARAM wParam,
                                               LPARAM lParam) {
    auto* application = reinterpret_cast<TApplication*>(GetWindowLongPtrA(window, GWLP_USERDATA));
    if (application == nullptr || application->MainWindow == nullptr) {
        return DefWindowProcA(window, message, wParam, lParam);
    }
    switch (message) {
    case WM_SETFOCUS:
        // Activated from the task bar: once the activation is through, the main window takes
        // the focus.
        PostMessageA(window, TakeFocusMessage, 0, 0);
        break;
    case TakeFocusMessage:
        if (GetFocus() == window && !IsIconic(window)) {
            application->ActivateTopWindow();
        }
        return 0;
    case WM_CLOSE:
        // "Close" on the task bar button closes the main window, unless a modal window is open.
        if (IsWindowEnabled(window)) {
            PostMessageA(application->MainWindow, WM_CLOSE, 0, 0);
        }
        return 0;
    case WM_SYSCOMMAND:
        switch (wParam & 0xFFF0) {
        case SC_MINIMIZE:
            application->Minimize();
            return 0;
        case SC_RESTORE:
            if (IsIconic(window)) {
                application->Restore();
                return 0;
            }
            break;
        case SC_CLOSE:
            if (!IsWindowEnabled(window)) {
                // As a click on a window that a modal window disables: the modal window comes
                // forward.
                application->ActivateTopWindow();
                return 0;
            }
            break;
        default:
            break;
        }
        break;
    default:
        break;
    }
    return DefWindowProcA(window, message, wParam, lParam);
}

} // namespace tarn
