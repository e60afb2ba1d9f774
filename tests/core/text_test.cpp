/*
 * Pins the text helpers to the rules of the toolkit they imitate: integer conversion, trimming,
 * ordinal comparison and taking a first character. Each test walks a table of inputs and names the
 * current text in a trace, so a failure tells which row broke. Rejected integers are checked by
 * their full German message, which depends on the system's encoding.
 */
#include "core/text.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <string>

namespace tarn {
namespace {

// "gültiger" in the system's 8-bit encoding.
#if defined(_WIN32)
const std::string Gueltiger = "g\xFCltiger";
#else
// The hex escape ends at "l", which is no hex digit, so the literal needs no split here.
const std::string Gueltiger = "g\xC3\xBCltiger";
#endif

struct TConversionCase {
    std::string Text;
    int32_t Value;
};

// Leading blanks, one sign and leading zeros are accepted. Hex digits, after "$", "x" or "0x",
// fill a 32-bit pattern that is then read as signed, so "$FFFFFFFF" is -1 and "$80000000" is
// INT32_MIN, although decimal 2147483648 is refused.
TEST(StrToInt, ReadsWhatTheToolkitReads) {
    const TConversionCase cases[] = {
        {"0", 0},
        {"7", 7},
        {"+5", 5},
        {"-5", -5},
        {"-0", 0},
        {"007", 7},
        {"  12", 12},
        {" -3", -3},
        {"2147483647", 2147483647},
        {"-2147483648", INT32_MIN},
        {"+2147483647", 2147483647},
        {"0000000000002147483647", 2147483647},
        {"$1F", 31},
        {"$ff", 255},
        {"x10", 16},
        {"X10", 16},
        {"0x1f", 31},
        {"0XAb", 171},
        {"  $A", 10},
        {"$7FFFFFFF", 2147483647},
        {"$80000000", INT32_MIN},
        {"$FFFFFFFF", -1},
        {"$000000001", 1},
        {"0x00000000FFFFFFFF", -1},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE("text: '" + c.Text + "'");
        EXPECT_EQ(StrToInt(c.Text), c.Value);
    }
}

// Blanks are allowed in front only, and a tab is not a blank here: "  12" converts, "12 " and
// "\t5" do not. A sign cannot be combined with a hex prefix. The message repeats the text as
// given, untrimmed.
TEST(StrToInt, RejectsWhatTheToolkitRejectsWithTheTextInTheMessage) {
    const std::string cases[] = {
        "",           " ",
        "+",          "-",
        "$",          "x",
        "0x",         "12 ",
        "1x",         "1 2",
        "\t5",        "5\t",
        "a",          "--5",
        "+-5",        "-$5",
        "+$5",        "-0x5",
        "$G",         "0x1G",
        "1.0",        "1e3",
        "2147483648", "-2147483649",
        "$100000000", "99999999999999999999",
        "\xC3\xA4",   "$ 1",
        "0 x1",       "00x1",
    };
    for (const auto& text : cases) {
        SCOPED_TRACE("text: '" + text + "'");
        try {
            StrToInt(text);
            ADD_FAILURE() << "no EConvertError";
        } catch (const EConvertError& e) {
            EXPECT_EQ(std::string(e.what()),
                      "'" + text + "' ist kein " + Gueltiger + " Integerwert");
        }
    }
}

// Codes 0 to 32 are stripped, NUL included. The row with NULs passes its length of 3, because a
// plain literal would end at the first one.
TEST(Trim, StripsCodesUpToBlankAtBothEndsOnly) {
    const struct {
        std::string Text;
        std::string Trimmed;
    } cases[] = {
        {"", ""},
        {" ", ""},
        {"\t\r\n \x01\x1F", ""},
        {" /home/u/big.pdf ", "/home/u/big.pdf"},
        {"a b", "a b"},
        {"\tab\n", "ab"},
        {"  a  b  ", "a  b"},
        {std::string("\0x\0", 3), "x"},
        {"\x7F", "\x7F"},                           // DEL is above blank
        {"\xC2\xA0x\xC2\xA0", "\xC2\xA0x\xC2\xA0"}, // bytes from 128 up are kept
        {"!", "!"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE("text: '" + c.Text + "'");
        EXPECT_EQ(Trim(c.Text), c.Trimmed);
    }
}

TEST(CompareOrdinal, OrdersByUnsignedCodesWithPrefixFirst) {
    const struct {
        std::string A;
        std::string B;
        int Sign;
    } cases[] = {
        {"", "", 0},
        {"", "1", -1},
        {"1", "1", 0},
        {"1", "10000", -1},
        {"10000", "9999", -1},
        {"99999", "9999", 1},
        {"9990", "999", 1},
        {"a", "9", 1},
        {"0", "1", -1},
        {"\x80", "9", 1}, // would sort first if char were compared as signed
        {"\xFF", "\x7F", 1},
        {"Ab", "ab", -1}, // no case folding
        {std::string("1\0", 2), "1", 1},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE("'" + c.A + "' vs '" + c.B + "'");
        // Only the sign of the result is promised, so it is reduced to -1, 0 or 1 before
        // comparing.
        const int sign = [](int v) { return (v > 0) - (v < 0); }(CompareOrdinal(c.A, c.B));
        EXPECT_EQ(sign, c.Sign);
        // Swapping the operands must flip the sign, which keeps the order consistent for sorting.
        const int reverse = [](int v) { return (v > 0) - (v < 0); }(CompareOrdinal(c.B, c.A));
        EXPECT_EQ(reverse, -c.Sign);
    }
}

#if !defined(_WIN32)
// A malformed or cut sequence yields the bytes that are there and never swallows the next
// character: E2 82 followed by "x" gives the two bytes only. Some literals are split because "b",
// "e" and "5" are hex digits and would otherwise extend the escape before them.
TEST(FirstCharacter, TakesOneWholeUtf8Character) {
    const struct {
        std::string Text;
        std::string First;
    } cases[] = {
        {"", ""},
        {"5 blue", "5"},
        {" 5", " "},
        {"\xC3\xBC"
         "ber",
         "\xC3\xBC"}, // ü, two bytes
        {"\xE2\x82\xAC"
         "5",
         "\xE2\x82\xAC"},                          // €, three bytes
        {"\xF0\x9F\x94\xB5!", "\xF0\x9F\x94\xB5"}, // four bytes
        {"\xC3", "\xC3"},                          // cut short
        {"\xE2\x82"
         "x",
         "\xE2\x82"}, // malformed: what is there
        {"\x80"
         "5",
         "\x80"}, // stray continuation byte
        {"\xC3\xBC\xC3\xBC", "\xC3\xBC"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE("text: '" + c.Text + "'");
        EXPECT_EQ(FirstCharacter(c.Text), c.First);
    }
}
#endif

} // namespace
} // namespace tarn
