/*
 * Shows the Windows dialog for opening a file and keeps the chosen path, which fills in the name
 * field the next time. A hook moves the dialog within the monitor's work area before it appears.
 * Execute changes ChosenFile only when it returns true, and AnswerHook, when set, answers in place
 * of the dialog.
 */
#include "win32/open_dialog.h"

#include "core/scaling.h"

#include <cstring>
#include <vector>

namespace tarn {

UINT_PTR CALLBACK TOpenDialog::PlacementHook(HWND child, UINT message, WPARAM, LPARAM lParam) {
    // The hook runs in the dialog's child; the dialog itself is its parent. CDN_INITDONE comes
    // once the dialog has its size, before it is shown.
    if (message != WM_NOTIFY || reinterpret_cast<const NMHDR*>(lParam)->code != CDN_INITDONE) {
        return 0;
    }
    HWND dialog = GetParent(child);
    const auto* notify = reinterpret_cast<const OFNOTIFYA*>(lParam);
    HWND owner = notify->lpOFN != nullptr ? notify->lpOFN->hwndOwner : nullptr;
    RECT frame{};
    if (dialog == nullptr || !GetWindowRect(dialog, &frame)) {
        return 0;
    }
    MONITORINFO monitor{};
    monitor.cbSize = sizeof(monitor);
    // The owner's monitor decides, so the dialog opens on the screen where the window is.
    HMONITOR handle =
        MonitorFromWindow(owner != nullptr ? owner : dialog, MONITOR_DEFAULTTONEAREST);
    if (handle == nullptr || !GetMonitorInfoA(handle, &monitor)) {
        return 0;
    }
    const RECT& work = monitor.rcWork;
    // RECT holds edges, TRect a size: edges 1920 and 3840 give a width of 1920.
    const TPoint place =
        DialogPosition(TRect{work.left, work.top, work.right - work.left, work.bottom - work.top},
                       TSize{frame.right - frame.left, frame.bottom - frame.top});
    SetWindowPos(dialog, nullptr, place.X, place.Y, 0, 0,
                 SWP_NOSIZE | SWP_NOZORDER | SWP_NOACTIVATE);
    return 0;
}

bool TOpenDialog::Execute() {
    std::vector<char> buffer(OpenDialogBufferSize, '\0');
    // Strictly smaller, so at least one zero remains to end the text; a longer path leaves the
    // field empty.
    if (ChosenFile.size() < buffer.size()) {
        std::memcpy(buffer.data(), ChosenFile.data(), ChosenFile.size());
    }

    OPENFILENAMEA settings{};
    settings.lStructSize = sizeof(settings);
    settings.hwndOwner = Owner;
    settings.lpstrFile = buffer.data();
    settings.nMaxFile = OpenDialogBufferSize;
    settings.Flags = OFN_EXPLORER | OFN_HIDEREADONLY | OFN_ENABLESIZING | OFN_ENABLEHOOK;
    settings.lpfnHook = &TOpenDialog::PlacementHook;

    std::optional<std::string> answer;
    if (AnswerHook) {
        answer = AnswerHook(settings);
    } else if (GetOpenFileNameA(&settings)) {
        // A failure of the dialog (CommDlgExtendedError) is a cancel, as the user's own is.
        buffer.back() = '\0';
        answer = std::string(buffer.data());
    }
    // The size limit also holds for answers from AnswerHook, so an accepted path fits the buffer
    // next time.
    if (!answer || answer->empty() || answer->size() >= OpenDialogBufferSize) {
        return false;
    }
    ChosenFile = *answer;
    return true;
}

} // namespace tarn
