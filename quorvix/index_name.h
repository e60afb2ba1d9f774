#pragma once

#include <filesystem>
#include <string>

namespace quorvix {

// Returns the index file's path for the big file `bigFile`: `<stem>-idx.pdf` in the same
// directory, where the stem is the file name without its last extension.
std::filesystem::path IndexPathFor(const std::filesystem::path& bigFile);

// Tells whether directory mode takes a file of this name: it ends in ".pdf" in any case, and not
// in "-idx.pdf" (any case), which marks an index file. Case is ASCII's, whatever the locale.
bool IsBigFileName(const std::string& fileName);

} // namespace quorvix
