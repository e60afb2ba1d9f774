/*
 * Ties a big file to its index by name alone: a path made by IndexPathFor ends in the very tail
 * that IsBigFileName refuses.
 */
#include "quorvix/index_name.h"

#include <algorithm>
#include <cctype>
#include <string_view>

namespace quorvix {
namespace {

bool EndsWithNoCase(std::string_view text, std::string_view tail) {
    // A shorter text would put the start of the comparison below before its beginning.
    if (text.size() < tail.size()) {
        return false;
    }
    return std::equal(tail.begin(), tail.end(),
                      text.end() - static_cast<std::ptrdiff_t>(tail.size()), [](char a, char b) {
                          // The casts matter: tolower is undefined for negative char values.
                          return std::tolower(static_cast<unsigned char>(a)) ==
                                 std::tolower(static_cast<unsigned char>(b));
                      });
}

} // namespace

std::filesystem::path IndexPathFor(const std::filesystem::path& bigFile) {
    std::filesystem::path name = bigFile.filename().stem();
    name += "-idx.pdf";
    return bigFile.parent_path() / name;
}

bool IsBigFileName(const std::string& fileName) {
    return EndsWithNoCase(fileName, ".pdf") && !EndsWithNoCase(fileName, "-idx.pdf");
}

} // namespace quorvix
