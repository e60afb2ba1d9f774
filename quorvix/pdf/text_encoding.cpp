/*
 * Turns UTF-8 text into the encodings PDF uses, and single code points into one-byte codes. Both
 * string converters step through their input with the same lenient reader, which advances a shared
 * position by at least one byte per call, so their loops end on any input. The one-byte lookups
 * first pass through ranges where code and code point agree, then search a small table. No state
 * is kept between calls.
 */
#include "quorvix/pdf/text_encoding.h"

#include <array>
#include <utility>

namespace quorvix {
namespace {

constexpr uint32_t Replacement = 0xFFFD;

// The codes of PDFDocEncoding that are not their own code point.
constexpr std::array<std::pair<uint32_t, int>, 41> PdfDocOthers = {{
    {0x0131, 154}, {0x0141, 149}, {0x0142, 155}, {0x0152, 150}, {0x0153, 156}, {0x0160, 151},
    {0x0161, 157}, {0x0178, 152}, {0x017D, 153}, {0x017E, 158}, {0x0192, 134}, {0x02C6, 26},
    {0x02C7, 25},  {0x02D8, 24},  {0x02D9, 27},  {0x02DA, 30},  {0x02DB, 29},  {0x02DC, 31},
    {0x02DD, 28},  {0x2013, 133}, {0x2014, 132}, {0x2018, 143}, {0x2019, 144}, {0x201A, 145},
    {0x201C, 141}, {0x201D, 142}, {0x201E, 140}, {0x2020, 129}, {0x2021, 130}, {0x2022, 128},
    {0x2026, 131}, {0x2030, 139}, {0x2039, 136}, {0x203A, 137}, {0x2044, 135}, {0x20AC, 160},
    {0x2122, 146}, {0x2212, 138}, {0xFB01, 147}, {0xFB02, 148}, {0xFFFD, 159},
}};

// The codes 128 to 159 of WinAnsi, by the code point they stand for (U+0303 for the small
// tilde, as the writers of the files this library reads spell it).
constexpr std::array<std::pair<uint32_t, int>, 27> WinAnsiOthers = {{
    {0x0152, 140}, {0x0153, 156}, {0x0160, 138}, {0x0161, 154}, {0x0178, 159}, {0x017D, 142},
    {0x017E, 158}, {0x0192, 131}, {0x02C6, 136}, {0x0303, 152}, {0x2013, 150}, {0x2014, 151},
    {0x2018, 145}, {0x2019, 146}, {0x201A, 130}, {0x201C, 147}, {0x201D, 148}, {0x201E, 132},
    {0x2020, 134}, {0x2021, 135}, {0x2022, 149}, {0x2026, 133}, {0x2030, 137}, {0x2039, 139},
    {0x203A, 155}, {0x20AC, 128}, {0x2122, 153},
}};

// A linear search over a few dozen pairs; -1 cannot clash with a code, as the codes in both tables
// are positive.
template <size_t N> int Lookup(const std::array<std::pair<uint32_t, int>, N>& table, uint32_t cp) {
    for (const auto& [point, code] : table) {
        if (point == cp) {
            return code;
        }
    }
    return -1;
}

// Reads the character at `pos` of `utf8` as the header says and moves past it; false for an
// invalid one.
bool NextCharacter(const std::string& utf8, size_t& pos, uint32_t& cp) {
    auto lead = static_cast<unsigned char>(utf8[pos++]);
    if (lead < 0x80) {
        cp = lead;
        return true;
    }
    size_t following = 0;
    unsigned mask = 0x80;
    // Counts the one bits after the top bit and gathers them in the mask: lead 0xE2 gives 2
    // following bytes and mask 0xE0, leaving 0x02 as payload.
    for (unsigned bit = 0x40; bit != 0 && (lead & bit) != 0; bit >>= 1) {
        ++following;
        mask |= bit;
    }
    // No following byte means a stray continuation byte, more than five means 0xFE or 0xFF. Five
    // still fit, as 1 + 5 * 6 = 31 bits.
    if (following < 1 || following > 5 || following > utf8.size() - pos) {
        cp = Replacement;
        return false;
    }
    cp = lead & ~mask & 0xFFu;
    for (; following > 0; --following) {
        auto next = static_cast<unsigned char>(utf8[pos]);
        if ((next & 0xC0) != 0x80) {
            // `pos` stays on the offending byte, so the next call reads it as a lead.
            cp = Replacement;
            return false;
        }
        ++pos;
        // For E2 82 AC, cp goes 0x02, 0x82, 0x20AC.
        cp = (cp << 6) | (next & 0x3Fu);
    }
    return true;
}

void AppendUtf16Unit(std::string& out, uint32_t unit) {
    out += static_cast<char>((unit >> 8) & 0xFF);
    out += static_cast<char>(unit & 0xFF);
}

} // namespace

int PdfDocCode(uint32_t cp) {
    // 0x18 to 0x1F and 0xA0 are left out because the table gives those codes to other characters.
    if ((cp < 0x18) || (cp >= 0x20 && cp < 0x7F) || (cp > 0xA0 && cp < 0x100 && cp != 0xAD)) {
        return static_cast<int>(cp);
    }
    return Lookup(PdfDocOthers, cp);
}

int WinAnsiCode(uint32_t cp) {
    if (cp < 0x80 || (cp >= 0xA0 && cp < 0x100)) {
        return static_cast<int>(cp);
    }
    return Lookup(WinAnsiOthers, cp);
}

bool Utf8ToPdfDoc(const std::string& utf8, std::string& out) {
    out.clear();
    bool all = true;
    size_t pos = 0;
    while (pos < utf8.size()) {
        uint32_t cp = 0;
        // The result must be tested before the lookup: an invalid character sets cp to U+FFFD,
        // which has a table entry and would not become '?'.
        int code = NextCharacter(utf8, pos, cp) ? PdfDocCode(cp) : -1;
        if (code < 0) {
            all = false;
            out += '?';
        } else {
            out += static_cast<char>(code);
        }
    }
    return all;
}

std::string Utf8ToUtf16(const std::string& utf8) {
    std::string out = "\xFE\xFF";
    size_t pos = 0;
    while (pos < utf8.size()) {
        uint32_t cp = 0;
        // The reader lets surrogates and values up to 31 bits through, which UTF-16 cannot carry
        // as characters.
        if (!NextCharacter(utf8, pos, cp) || (cp >= 0xD800 && cp <= 0xDFFF) || cp > 0x10FFFF) {
            cp = Replacement;
        }
        if (cp > 0xFFFF) {
            // U+1F600 leaves 0xF600, split into 0x3D and 0x200, giving the pair D83D DE00.
            cp -= 0x10000;
            AppendUtf16Unit(out, 0xD800 + (cp >> 10));
            AppendUtf16Unit(out, 0xDC00 + (cp & 0x3FF));
        } else {
            AppendUtf16Unit(out, cp);
        }
    }
    return out;
}

} // namespace quorvix
