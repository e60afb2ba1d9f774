#include "cli/directory.h"

#include <windows.h>

namespace tarn::cli {

bool IsDirectory(const std::string& path) {
    // The "A" function reads the name in the ANSI code page, as Quorvix.dll does.
    DWORD attributes = ::GetFileAttributesA(path.c_str());
    return attributes != INVALID_FILE_ATTRIBUTES && (attributes & FILE_ATTRIBUTE_DIRECTORY) != 0;
}

} // namespace tarn::cli
