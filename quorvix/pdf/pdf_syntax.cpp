/*
 * Reads PDF tokens straight from a byte buffer: numbers, names, both kinds of string, and the
 * number pairs that head an object stream. The functions share no state. The name and string
 * readers work on a cursor of their own and store it in `at` only on success, so a failed read
 * leaves `at` on the token's first byte. What such a read had already appended to `bytes` stays
 * there. SkipPdfSpace moves `at` as it goes, even when it returns false.
 */
#include "quorvix/pdf/pdf_syntax.h"

#include "quorvix/limits.h"

#include <algorithm>
#include <climits>
#include <cstring>

namespace quorvix {

bool SkipPdfSpace(const unsigned char* text, size_t end, size_t& at) {
    while (at < end) {
        unsigned char c = text[at];
        if (IsPdfSpace(c)) {
            ++at;
        } else if (c == '%') {
            // Stops on the line end, not past it: the outer loop then takes it as white space.
            while (at < end && text[at] != '\r' && text[at] != '\n') {
                ++at;
            }
        } else {
            return true;
        }
    }
    return false;
}

// Digits that make at most 999,999,999,999,999,999: no 64-bit integer overflows before them.
constexpr size_t SafeDigits = 18;

// Needs `at` < `end`, since the first byte is read unchecked, and a fresh `number`: the flags are
// only ever set here, not cleared. On false, Start and perhaps other fields have been written.
bool ReadNumberToken(const unsigned char* text, size_t end, size_t at, TNumberToken& number) {
    number.Start = at;
    size_t p = at;
    if (text[p] == '+' || text[p] == '-') {
        number.Signed = true;
        ++p;
    }
    bool negative = text[at] == '-';
    // INT64_MIN has a magnitude one past INT64_MAX.
    const uint64_t most = static_cast<uint64_t>(INT64_MAX) + (negative ? 1 : 0);
    uint64_t magnitude = 0;
    bool overflow = false;
    size_t digits = p;
    while (p < end && IsPdfDigit(text[p])) {
        const auto digit = static_cast<uint64_t>(text[p] - '0');
        if (p - digits < SafeDigits) {
            magnitude = magnitude * 10 + digit;
        } else {
            // Checked before the step, which could wrap past 2^64 back into the range.
            overflow = overflow || magnitude > (most - digit) / 10;
            // With 922337203685477580 read, a further 7 gives INT64_MAX and passes; an 8 passes
            // only after a minus sign, where `most` is one higher. Once over, the magnitude stays
            // put while the remaining digits are still consumed, so that Stop comes out right.
            if (!overflow) {
                magnitude = magnitude * 10 + digit;
            }
        }
        ++p;
    }
    bool wholeDigits = p > digits;
    if (p < end && text[p] == '.') {
        ++p;
        size_t fraction = p;
        while (p < end && IsPdfDigit(text[p])) {
            ++p;
        }
        // A digit on one side of the point is enough: "5." and ".5" are both reals.
        if (!wholeDigits && p == fraction) {
            return false; // ".", "+." and the like are words
        }
        number.Real = true;
    } else if (!wholeDigits) {
        return false;
    }
    if (p < end && !EndsPdfToken(text[p])) {
        return false; // a word
    }
    // A token with a point is already real, so Overflowed marks only those written as integers.
    if (overflow && !number.Real) {
        number.Real = number.Overflowed = true;
    }
    number.Stop = p;
    if (!number.Real) {
        // Negated while unsigned, since a magnitude of 2^63 has no positive int64_t to negate.
        number.Value = static_cast<int64_t>(negative ? 0 - magnitude : magnitude);
    }
    return true;
}

// A lone "/" reads as an empty name and succeeds.
bool ReadNameToken(const unsigned char* text, size_t end, size_t& at, std::string& bytes) {
    size_t p = at + 1;
    size_t stop = p;
    while (stop < end && !EndsPdfToken(text[stop])) {
        ++stop;
    }
    if (std::memchr(text + p, '#', stop - p) == nullptr) { // most names: their bytes as written
        bytes.append(reinterpret_cast<const char*>(text + p), stop - p);
        at = stop;
        return true;
    }
    bytes.reserve(bytes.size() + (stop - p));
    while (p < stop) {
        unsigned char c = text[p];
        if (c == '#') {
            // Both digits must lie inside the token: "#41" gives 4 * 16 + 1 = 65, "A", while a
            // name ending in "#4" fails.
            int high = p + 1 < stop ? HexDigit(text[p + 1]) : -1;
            int low = p + 2 < stop ? HexDigit(text[p + 2]) : -1;
            if (high < 0 || low < 0 || (high == 0 && low == 0)) {
                return false;
            }
            bytes.push_back(static_cast<char>(high * 16 + low));
            p += 3;
        } else {
            bytes.push_back(static_cast<char>(c));
            ++p;
        }
    }
    at = stop;
    return true;
}

bool ReadLiteralString(const unsigned char* text, size_t end, size_t& at, std::string& bytes) {
    size_t p = at + 1;
    int depth = 1;
    // A line end is kept as one LF: CR, LF and CR LF alike. After a backslash it is dropped.
    auto skipLfAfterCr = [&] {
        if (p < end && text[p] == '\n') {
            ++p;
        }
    };
    while (p < end) {
        unsigned char c = text[p++];
        if (c == ')') {
            // Only the parenthesis that closes the string is left out of `bytes`; nested ones are
            // kept. Escaped ones never reach this count.
            if (--depth == 0) {
                at = p;
                return true;
            }
            bytes.push_back(')');
        } else if (c == '(') {
            ++depth;
            bytes.push_back('(');
        } else if (c == '\r') {
            bytes.push_back('\n');
            skipLfAfterCr();
        } else if (c != '\\') {
            bytes.push_back(static_cast<char>(c));
        } else if (p == end) {
            return false;
        } else {
            c = text[p++];
            switch (c) {
            case 'n':
                bytes.push_back('\n');
                break;
            case 'r':
                bytes.push_back('\r');
                break;
            case 't':
                bytes.push_back('\t');
                break;
            case 'b':
                bytes.push_back('\b');
                break;
            case 'f':
                bytes.push_back('\f');
                break;
            case '\n':
                break;
            case '\r':
                skipLfAfterCr();
                break;
            default:
                if (c >= '0' && c <= '7') {
                    int code = c - '0';
                    // Takes at most three octal digits, so "\0053" is byte 5 and then the
                    // character "3". "\777" is 511, of which the mask keeps 255.
                    for (int digits = 1; digits < 3 && p < end && text[p] >= '0' && text[p] <= '7';
                         ++digits) {
                        code = code * 8 + (text[p++] - '0');
                    }
                    bytes.push_back(static_cast<char>(code & 0xff));
                } else {
                    bytes.push_back(static_cast<char>(c)); // "\(", "\)", "\\" and any other
                }
                break;
            }
        }
    }
    return false;
}

bool ReadHexString(const unsigned char* text, size_t end, size_t& at, std::string& bytes) {
    size_t p = at + 1;
    // The first digit of a pair waiting for its second, or -1 when none waits. "<90A>" thus gives
    // the bytes 0x90 and 0xA0.
    int high = -1;
    while (p < end) {
        unsigned char c = text[p++];
        int digit = HexDigit(c);
        if (digit >= 0) {
            if (high < 0) {
                high = digit;
            } else {
                bytes.push_back(static_cast<char>(high * 16 + digit));
                high = -1;
            }
        } else if (c == '>') {
            if (high >= 0) {
                bytes.push_back(static_cast<char>(high * 16));
            }
            at = p;
            return true;
        } else if (!IsPdfSpace(c)) {
            return false;
        }
    }
    return false;
}

bool ReadObjectStreamOffsets(const unsigned char* text, size_t size, size_t first, int64_t count,
                             std::vector<std::pair<int32_t, size_t>>& offsets) {
    // Must come before the loop, where `size - first` would wrap if `first` were larger.
    if (first > size || count < 0) {
        return false;
    }
    // The count may promise far more pairs than the data holds, so it alone doesn't decide how
    // much is reserved.
    offsets.reserve(static_cast<size_t>(std::min(count, MaxOffsetsReserved)));
    size_t at = 0;
    for (int64_t i = 0; i < count; ++i) {
        int64_t number = 0;
        int64_t offset = 0;
        // Reading is bounded by `first`, so a pair can't run on into the objects. With `size` 100
        // and `first` 20, offsets 0 to 79 pass. One bad pair discards them all.
        if (!ReadNumber(text, first, at, number) || !ReadNumber(text, first, at, offset) ||
            number > INT32_MAX || static_cast<uint64_t>(offset) >= size - first) {
            offsets.clear();
            return false;
        }
        offsets.emplace_back(static_cast<int32_t>(number), static_cast<size_t>(offset));
    }
    return true;
}

} // namespace quorvix
