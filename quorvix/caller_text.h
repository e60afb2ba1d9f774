#pragma once

#include <filesystem>
#include <string>

namespace quorvix {

// The caller's 8-bit texts (FileName, LinkText) as the library reads them: UTF-8 on POSIX
// systems; on Windows the system's ANSI code page, as for the system's own "A" functions.

// Returns the path that the caller's NUL-terminated file name `name` names.
std::filesystem::path PathFromCallerText(const char* name);

// Returns the caller's NUL-terminated text `text` in UTF-8.
std::string Utf8FromCallerText(const char* text);

} // namespace quorvix
