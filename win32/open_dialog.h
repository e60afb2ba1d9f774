#pragma once

// OpenDialog1: the window's file-open dialog, the system's own (GetOpenFileNameA), kept for the
// window's life so that it remembers the file last chosen.

#include "win32/windows_api.h"

#include <commdlg.h>

#include <functional>
#include <optional>
#include <string>

namespace tarn {

// The dialog's file-name buffer, in characters, the terminating NUL included.
inline constexpr DWORD OpenDialogBufferSize = 260;

class TOpenDialog {
public:
    // Called with the dialog's settings in place of showing the dialog; returns the dialog's
    // answer: the chosen file's full path, or none for a cancel or a failure.
    using TAnswerHook = std::function<std::optional<std::string>(OPENFILENAMEA& settings)>;

    // The window the dialog is modal to and placed by.
    void SetOwner(HWND owner) { Owner = owner; }

    // Shows the dialog modally: no filter, default extension, initial directory or title of its
    // own, the read-only box hidden, resizable, one file, a buffer of OpenDialogBufferSize
    // characters, neither the file nor its directory has to exist; offering the file last
    // chosen; placed on the owner's monitor, centred horizontally with a third of the free
    // height above it. Returns true and sets FileName() to the chosen file's full path when the
    // user confirms a file; returns false and leaves FileName() as it was on a cancel and when
    // the dialog fails.
    bool Execute();

    // Returns the file last chosen, empty before the first choice.
    const std::string& FileName() const { return ChosenFile; }

    // Answers the dialog through `hook` instead of a person (none: a person answers).
    void SetAnswerHook(TAnswerHook hook) { AnswerHook = std::move(hook); }

    // The hook procedure that places the dialog when it has its size; public for the tests.
    static UINT_PTR CALLBACK PlacementHook(HWND child, UINT message, WPARAM wParam, LPARAM lParam);

private:
    HWND Owner = nullptr;
    std::string ChosenFile;
    TAnswerHook AnswerHook;
};

} // namespace tarn
