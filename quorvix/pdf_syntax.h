#pragma once

// The bits of PDF's syntax that the library's own readers (cross-reference and object streams,
// single objects, content streams) share.

#include <cstddef>
#include <cstdint>

namespace quorvix {

inline bool IsPdfSpace(unsigned char c) {
    return c == ' ' || c == '\t' || c == '\r' || c == '\n' || c == '\f' || c == '\0';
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

} // namespace quorvix
