// Calls the page-extraction library from C++:
//
//   app <pdf file or directory> [first page [page count]]
//
// writes the index file with the link text "Back to the full document" at the top right, in
// blue, and prints the number of pages (or index files) written, or what went wrong.
#include <quorvix.h>

#include <charconv>
#include <cstdint>
#include <cstring>
#include <iostream>
#include <optional>

namespace {

// Reads a decimal 32-bit number; nothing when `text` is not one.
std::optional<int32_t> ReadNumber(const char* text) {
    int32_t value = 0;
    const char* end = text + std::strlen(text);
    auto [rest, error] = std::from_chars(text, end, value);
    if (error != std::errc() || rest != end) {
        return std::nullopt;
    }
    return value;
}

} // namespace

int main(int argc, char** argv) {
    std::optional<int32_t> first = 1;
    std::optional<int32_t> count = 4;
    if (argc > 2) {
        first = ReadNumber(argv[2]);
    }
    if (argc > 3) {
        count = ReadNumber(argv[3]);
    }
    if (argc < 2 || argc > 4 || !first || !count) {
        std::cerr << "usage: app <pdf file or directory> [first page [page count]]\n"
                  << "(libQuorvix " << QuorvixVersion() << ")\n";
        return 2;
    }
    const int32_t result = Quorvix(argv[1], *first, *count, "Back to the full document", 3, 5);
    if (result >= QUORVIX_ERROR_FIRST && result <= QUORVIX_ERROR_LAST) {
        std::cerr << "app: " << QuorvixResultText(result) << " (error " << result << ")\n";
        return 1;
    }
    std::cout << result << '\n';
    return 0;
}
