/*
 * Converts, trims, compares and cuts 8-bit texts. StrToInt picks the notation from the characters
 * after the leading blanks, hands the rest to ReadHex or ReadDecimal, and turns their false into
 * EConvertError. What counts as one character, and how the ü of the error message is stored, comes
 * from core/system_text.h and so depends on the platform; the other routines work byte by byte.
 */
#include "core/text.h"

#include "core/system_text.h"

#include <algorithm>
#include <limits>

namespace tarn {

namespace {

bool IsDecimalDigit(char c) {
    return c >= '0' && c <= '9';
}

int HexDigitValue(char c) {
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

// "gültiger" with the ü of the system's 8-bit encoding.
std::string Gueltiger() {
    // The escape \xBC ends at the "l" because that is no hexadecimal digit; a letter from a to f
    // there would be drawn into it.
    return SystemTextFromUtf8("g\xC3\xBCltiger");
}

bool ReadHex(const std::string& text, size_t pos, int32_t& value) {
    if (pos >= text.size()) {
        return false;
    }
    uint32_t bits = 0;
    int significant = 0;
    for (; pos < text.size(); ++pos) {
        const int digit = HexDigitValue(text[pos]);
        if (digit < 0) {
            return false;
        }
        // Leading zeros are free: "$0000000001" has one significant digit and gives 1, while a
        // ninth significant digit would push bits out of the 32.
        if (significant > 0 || digit != 0) {
            if (++significant > 8) {
                return false;
            }
        }
        bits = (bits << 4) | static_cast<uint32_t>(digit);
    }
    value = static_cast<int32_t>(bits);
    return true;
}

bool ReadDecimal(const std::string& text, size_t pos, int32_t& value) {
    bool negative = false;
    if (pos < text.size() && (text[pos] == '+' || text[pos] == '-')) {
        negative = text[pos] == '-';
        ++pos;
    }
    if (pos >= text.size()) {
        return false;
    }
    // Accumulate the magnitude; the negative range is one larger than the positive one.
    const uint64_t limit = negative ? uint64_t{1} << 31 : (uint64_t{1} << 31) - 1;
    uint64_t magnitude = 0;
    for (; pos < text.size(); ++pos) {
        if (!IsDecimalDigit(text[pos])) {
            return false;
        }
        // The magnitude is at most limit before this step, so the product fits in 64 bits with
        // room to spare.
        magnitude = magnitude * 10 + static_cast<uint64_t>(text[pos] - '0');
        if (magnitude > limit) {
            return false;
        }
    }
    // Negating in 64 bits lets -2147483648 through, whose magnitude no int32_t can hold.
    value = negative ? static_cast<int32_t>(-static_cast<int64_t>(magnitude))
                     : static_cast<int32_t>(magnitude);
    return true;
}

} // namespace

std::string ConvertErrorMessage(const std::string& text) {
    return "'" + text + "' ist kein " + Gueltiger() + " Integerwert";
}

int32_t StrToInt(const std::string& text) {
    size_t pos = 0;
    while (pos < text.size() && text[pos] == ' ') {
        ++pos;
    }
    int32_t value = 0;
    bool ok = false;
    if (pos < text.size() && (text[pos] == '$' || text[pos] == 'x' || text[pos] == 'X')) {
        ok = ReadHex(text, pos + 1, value);
    } else if (pos + 1 < text.size() && text[pos] == '0' &&
               (text[pos + 1] == 'x' || text[pos + 1] == 'X')) {
        ok = ReadHex(text, pos + 2, value);
    } else {
        // "-$5" ends up here too and fails at the "$"; a lone "0" is read as decimal.
        ok = ReadDecimal(text, pos, value);
    }
    if (!ok) {
        throw EConvertError(ConvertErrorMessage(text));
    }
    return value;
}

std::string Trim(const std::string& text) {
    const auto isTrimmed = [](char c) { return static_cast<unsigned char>(c) <= ' '; };
    const auto first = std::find_if_not(text.begin(), text.end(), isTrimmed);
    const auto last = std::find_if_not(text.rbegin(), text.rend(), isTrimmed).base();
    // For a text of blanks only, first is the end and last the beginning, so the test fails and
    // the empty text results.
    return first < last ? std::string(first, last) : std::string();
}

int CompareOrdinal(const std::string& a, const std::string& b) {
    const size_t common = std::min(a.size(), b.size());
    for (size_t i = 0; i < common; ++i) {
        // Without the cast, a platform with signed char would sort bytes from 0x80 up below the
        // ASCII characters.
        const auto ca = static_cast<unsigned char>(a[i]);
        const auto cb = static_cast<unsigned char>(b[i]);
        if (ca != cb) {
            return ca < cb ? -1 : 1;
        }
    }
    if (a.size() == b.size()) {
        return 0;
    }
    return a.size() < b.size() ? -1 : 1;
}

std::string FirstCharacter(const std::string& text) {
    return text.substr(0, FirstCharacterSize(text));
}

} // namespace tarn
