#pragma once

// The bits of PDF's syntax that the library's own readers (cross-reference and object streams,
// single objects, content streams) share.

#include <array>
#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace quorvix {

// PDF's three classes of characters: white space (NUL, TAB, LF, FF, CR, SPACE), the delimiters
// ( ) < > [ ] { } / %, and regular characters, every other byte (the vertical tab among them).
enum class TPdfChar : unsigned char { Regular, White, Delimiter };

constexpr std::array<TPdfChar, 256> MakePdfCharClasses() {
    std::array<TPdfChar, 256> classes{};
    for (char c : {'\0', '\t', '\n', '\f', '\r', ' '}) {
        classes[static_cast<unsigned char>(c)] = TPdfChar::White;
    }
    for (char c : {'(', ')', '<', '>', '[', ']', '{', '}', '/', '%'}) {
        classes[static_cast<unsigned char>(c)] = TPdfChar::Delimiter;
    }
    return classes;
}

// The class of each byte, for the scanners that switch on it.
inline constexpr std::array<TPdfChar, 256> PdfCharClasses = MakePdfCharClasses();

inline bool IsPdfSpace(unsigned char c) {
    return PdfCharClasses[c] == TPdfChar::White;
}

// True when `c` is white space or a delimiter: what ends a name, number or keyword.
inline bool IsPdfDelimiter(unsigned char c) {
    return PdfCharClasses[c] != TPdfChar::Regular;
}

// What ends a name, number or keyword for the library's readers: white space, a delimiter, and
// the vertical tab, which PDF counts as a regular character and other readers as white space.
// Being no white space to SkipPdfSpace either, a vertical tab outside a string leaves the value
// it stands in unread (ParseValue) rather than read one of the two ways.
inline bool EndsPdfToken(unsigned char c) {
    return IsPdfDelimiter(c) || c == '\v';
}

inline bool IsPdfDigit(unsigned char c) {
    return c >= '0' && c <= '9';
}

// The value of the hexadecimal digit `c`, or -1 when it is none.
inline int HexDigit(unsigned char c) {
    if (c >= '0' && c <= '9') {
        return c - '0';
    }
    if (c >= 'a' && c <= 'f') {
        return c - 'a' + 10;
    }
    if (c >= 'A' && c <= 'F') {
        return c - 'A' + 10;
    }
    return -1;
}

// Reads a non-negative integer of at most 15 digits at `at` of `text` after white space, up to
// white space or `end`, and moves `at` past it; false when there is none.
inline bool ReadNumber(const unsigned char* text, size_t end, size_t& at, int64_t& value) {
    while (at < end && IsPdfSpace(text[at])) {
        ++at;
    }
    size_t start = at;
    value = 0;
    while (at < end && text[at] >= '0' && text[at] <= '9' && at - start < 15) {
        value = value * 10 + (text[at] - '0');
        ++at;
    }
    return at > start && (at == end || IsPdfSpace(text[at]));
}

// Skips white space and comments from `at` of `text`, which ends at `end`; false when the text
// ends first.
bool SkipPdfSpace(const unsigned char* text, size_t end, size_t& at);

// Where "R" stands in `text` (ending at `end`) when digits at `at` and then "R" follow, as a
// reference's generation and "R" would, or 0: most integers (of a /Widths array, say) are
// followed by another number, which this tells at a glance instead of reading it twice. Digits
// that run into a regular character make no integer.
inline size_t PlaceOfReferenceR(const unsigned char* text, size_t end, size_t at) {
    while (at < end && IsPdfDigit(text[at])) {
        ++at;
    }
    auto ends = [&](size_t p) { return p == end || EndsPdfToken(text[p]); };
    if (!ends(at) || !SkipPdfSpace(text, end, at) || text[at] != 'R' || !ends(at + 1)) {
        return 0;
    }
    return at;
}

// True when `word` stands at `at` of `text`, ending there or at a delimiter.
inline bool IsWordAt(std::string_view text, size_t at, const char* word) {
    std::string_view wanted(word);
    return text.compare(at, wanted.size(), wanted) == 0 &&
           (at + wanted.size() == text.size() ||
            EndsPdfToken(static_cast<unsigned char>(text[at + wanted.size()])));
}

// A number token: an integer (64 bits) or a real, as written. An integer past 64 bits is a real
// of the same value, as renderers read one (Overflowed tells it).
struct TNumberToken {
    bool Real = false;
    bool Overflowed = false;
    bool Signed = false;
    int64_t Value = 0; // integers only
    size_t Start = 0;
    size_t Stop = 0; // first byte after the token
};

// Reads the number token at `at` (not white space) of `text`, which ends at `end`; false when
// the token is none (".", "1.2.3", "12a", ...).
bool ReadNumberToken(const unsigned char* text, size_t end, size_t at, TNumberToken& number);

// Each reads the token of its kind at `at` (its "/", "(" or "<") of `text`, which ends at `end`,
// appends its bytes to `bytes` and moves `at` past it; false when it does not read.
// A name: "#xx" decoded; "#" without two hex digits, and "#00", do not read.
bool ReadNameToken(const unsigned char* text, size_t end, size_t& at, std::string& bytes);
// A literal string: escapes, line continuations, a line end as one LF, nested parentheses.
bool ReadLiteralString(const unsigned char* text, size_t end, size_t& at, std::string& bytes);
// A hex string: white space skipped, an odd last digit as if followed by 0.
bool ReadHexString(const unsigned char* text, size_t end, size_t& at, std::string& bytes);

// Reads the `count` pairs "number offset" at the start of an object stream's decoded data
// `text` of `size` bytes, whose objects start at `first`, into `offsets` (in the order they
// stand, each offset counted from `first`); false when they do not read or point past the data.
bool ReadObjectStreamOffsets(const unsigned char* text, size_t size, size_t first, int64_t count,
                             std::vector<std::pair<int32_t, size_t>>& offsets);

} // namespace quorvix
