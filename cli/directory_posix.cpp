/*
 * Asks stat about the path, so a symbolic link to a directory counts.
 */
#include "cli/directory.h"

#include <sys/stat.h>

namespace tarn::cli {

bool IsDirectory(const std::string& path) {
    struct stat info {};
    return ::stat(path.c_str(), &info) == 0 && S_ISDIR(info.st_mode);
}

} // namespace tarn::cli
