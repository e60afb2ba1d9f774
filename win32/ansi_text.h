#pragma once

// Texts between the program and Windows: the layout's UTF-8 texts in the ANSI code page, and the
// texts of windows and controls read and written through the ANSI functions.

#include "win32/windows_api.h"

#include <string>

namespace tarn {

// Returns the UTF-8 text `text` in the system's ANSI code page; a character the code page lacks
// becomes the code page's default character. Throws std::runtime_error for a text that is no
// UTF-8.
std::string AnsiFromUtf8(const std::string& text);

// Returns the text of the window or control `window`.
std::string WindowText(HWND window);

// Sets the text of the window or control `window`. Throws std::runtime_error when Windows
// refuses it.
void SetWindowTextAnsi(HWND window, const std::string& text);

// Returns the system's message for the error code `error` (GetLastError), without line breaks.
std::string SystemErrorText(DWORD error);

} // namespace tarn
