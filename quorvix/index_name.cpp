#include "quorvix/index_name.h"

#include <algorithm>
#include <string_view>

namespace quorvix {
namespace {

// A-Z as a-z, every other byte as it is: not std::tolower, which follows the locale (in a
// Turkish one "I" is not the capital of "i").
char AsciiLower(char c) {
    return c >= 'A' && c <= 'Z' ? static_cast<char>(c - 'A' + 'a') : c;
}

bool EndsWithNoCase(std::string_view text, std::string_view tail) {
    if (text.size() < tail.size()) {
        return false;
    }
    return std::equal(tail.begin(), tail.end(),
                      text.end() - static_cast<std::ptrdiff_t>(tail.size()),
                      [](char a, char b) { return AsciiLower(a) == AsciiLower(b); });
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
