/*
 * Converts the stamp's text to the one-byte codes of its font and measures it. ToWinAnsi comes
 * first, since HelveticaWidth adds up one width per byte and would miscount raw UTF-8. Both use
 * the same width table, where 0 also marks a code that must not reach the text.
 */
#include "quorvix/index/stamp_text.h"

#include "quorvix/pdf/text_encoding.h"

#include <array>
#include <cstdint>

namespace quorvix {
namespace {

// Helvetica's advance widths in 1/1000 em for the WinAnsi codes; 0 where WinAnsi has no glyph.
constexpr std::array<uint16_t, 256> HelveticaWidths = {
    0,    0,   0,   0,   0,   0,    0,    0,    0,   0,    0,   0,   0,    0,   0,   0,   //
    0,    0,   0,   0,   0,   0,    0,    0,    0,   0,    0,   0,   0,    0,   0,   0,   //
    278,  278, 355, 556, 556, 889,  667,  191,  333, 333,  389, 584, 278,  333, 278, 278, //
    556,  556, 556, 556, 556, 556,  556,  556,  556, 556,  278, 278, 584,  584, 584, 556, //
    1015, 667, 667, 722, 722, 667,  611,  778,  722, 278,  500, 667, 556,  833, 722, 778, //
    667,  778, 722, 667, 611, 722,  667,  944,  667, 667,  611, 278, 278,  278, 469, 556, //
    333,  556, 556, 500, 556, 556,  278,  556,  556, 222,  222, 500, 222,  833, 556, 556, //
    556,  556, 333, 500, 278, 556,  500,  722,  500, 500,  500, 334, 260,  334, 584, 0,   //
    556,  0,   222, 556, 333, 1000, 556,  556,  333, 1000, 667, 333, 1000, 0,   611, 0,   //
    0,    222, 222, 333, 333, 350,  556,  1000, 333, 1000, 500, 333, 944,  0,   500, 667, //
    278,  333, 556, 556, 556, 556,  260,  556,  333, 737,  370, 556, 584,  333, 737, 333, //
    400,  584, 333, 333, 333, 556,  537,  278,  333, 333,  365, 556, 834,  834, 834, 611, //
    667,  667, 667, 667, 667, 667,  1000, 722,  667, 667,  667, 667, 278,  278, 278, 278, //
    722,  722, 778, 778, 778, 778,  778,  584,  778, 722,  722, 722, 722,  667, 667, 611, //
    556,  556, 556, 556, 556, 556,  889,  500,  556, 556,  556, 556, 278,  278, 278, 278, //
    556,  556, 556, 556, 556, 556,  556,  584,  611, 556,  556, 556, 556,  500, 556, 500, //
};

// Decodes one UTF-8 sequence at `pos`; returns false for an invalid one (and skips one byte).
bool NextCodePoint(const std::string& text, size_t& pos, uint32_t& cp) {
    // Plain char may be signed, so bytes from 0x80 on must be made unsigned before they are
    // compared or shifted.
    auto byte = [&](size_t i) { return static_cast<unsigned char>(text[i]); };
    unsigned char lead = byte(pos);
    size_t length = lead < 0x80           ? 1
                    : (lead >> 5) == 0x6  ? 2
                    : (lead >> 4) == 0xE  ? 3
                    : (lead >> 3) == 0x1E ? 4
                                          : 0;
    // A stray continuation byte, an impossible lead or a sequence cut off by the end costs one
    // byte, and decoding resumes at the next.
    if (length == 0 || pos + length > text.size()) {
        ++pos;
        return false;
    }
    cp = length == 1   ? lead
         : length == 2 ? (lead & 0x1Fu)
         : length == 3 ? (lead & 0x0Fu)
                       : (lead & 0x07u);
    for (size_t i = 1; i < length; ++i) {
        // Skipping only the lead keeps a character that follows a broken sequence: E2 41 gives '?'
        // and then 'A'.
        if ((byte(pos + i) & 0xC0) != 0x80) {
            ++pos;
            return false;
        }
        // Each continuation byte adds six bits: E2 82 AC goes from 0x2 to 0x82 to 0x20AC.
        cp = (cp << 6) | (byte(pos + i) & 0x3Fu);
    }
    static constexpr uint32_t Minimum[] = {0, 0, 0x80, 0x800, 0x10000};
    pos += length;
    // Refuses overlong forms, surrogates and values past Unicode's end. `pos` is already past the
    // whole sequence, so ED A0 80 becomes one '?', not three.
    return cp >= Minimum[length] && cp <= 0x10FFFF && !(cp >= 0xD800 && cp <= 0xDFFF);
}

} // namespace

std::string ToWinAnsi(const std::string& utf8) {
    std::string result;
    size_t pos = 0;
    while (pos < utf8.size()) {
        uint32_t cp = 0;
        // NextCodePoint moves `pos` on success and failure alike, so the loop ends. Its result is
        // tested first because `cp` may be incomplete after a failure.
        if (!NextCodePoint(utf8, pos, cp) || cp < 0x20 || cp == 0x7F) {
            result += '?';
            continue;
        }
        int code = WinAnsiCode(cp);
        auto byte = static_cast<unsigned char>(code < 0 ? '?' : code);
        // A code without a width, such as 0x81, becomes '?', so every byte returned has a width
        // that HelveticaWidth can count.
        result += HelveticaWidths[byte] == 0 ? '?' : static_cast<char>(byte);
    }
    return result;
}

// Adds advance widths only, without kerning: "Hi" at 12 points is (722 + 222) * 12 / 1000 =
// 11.328. An empty text has width 0.
double HelveticaWidth(const std::string& text, double size) {
    double width = 0;
    for (char c : text) {
        width += HelveticaWidths[static_cast<unsigned char>(c)];
    }
    return width * size / 1000.0;
}

} // namespace quorvix
