#pragma once

#include <string>

namespace tarn::cli {

// Returns whether `path`, in the system's 8-bit encoding (UTF-8, or the ANSI code page on
// Windows), names a directory; false when it names nothing or cannot be looked at.
bool IsDirectory(const std::string& path);

} // namespace tarn::cli
