#pragma once

// Text routines of the start action and the page guard. Texts are 8-bit strings in the
// system's 8-bit encoding: UTF-8 on Linux, the ANSI code page on Windows.

#include <cstdint>
#include <stdexcept>
#include <string>

namespace tarn {

// Raised when a text does not read as a signed 32-bit integer.
class EConvertError : public std::runtime_error {
public:
    using std::runtime_error::runtime_error;
};

// Converts a text to a signed 32-bit integer, as the window toolkit's standard conversion does.
//
// Accepted: leading blanks (code 32), then either an optional "+" or "-" and decimal digits up to
// the very end of the text, within -2147483648 to 2147483647; or, with no sign, a hexadecimal
// number after "$", "x", "X", "0x" or "0X" of at most eight significant digits, whose 32 bits are
// taken as the value ("$FFFFFFFF" is -1). Anything else throws EConvertError with the message
// ConvertErrorMessage(text): an empty text, a sign or prefix without digits, any other character
// (a trailing blank too), a value out of range.
int32_t StrToInt(const std::string& text);

// Returns the conversion failure's message for `text`: "'<text>' ist kein gültiger Integerwert",
// with the ü in the system's 8-bit encoding.
std::string ConvertErrorMessage(const std::string& text);

// Returns `text` without its leading and trailing characters of code 32 or lower.
std::string Trim(const std::string& text);

// Compares two texts by their 8-bit character codes taken as unsigned values, position by
// position; a proper prefix sorts first. Returns a negative number, 0 or a positive number.
int CompareOrdinal(const std::string& a, const std::string& b);

// Returns the first character of `text` as a text of its own: the empty text for an empty text,
// otherwise one whole character of the system's encoding (on UTF-8 all bytes of a multi-byte
// character, so that the result is never half a character).
std::string FirstCharacter(const std::string& text);

} // namespace tarn
