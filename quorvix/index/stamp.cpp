/*
 * Prepares the text stamp of a page: converts the text to WinAnsi, measures it in Helvetica, finds
 * its place on the page as displayed and writes the PDF operators that draw it. The string from
 * ToWinAnsi is what HelveticaWidth and StampContent expect, since both take one byte as one glyph
 * code. PlaceStamp needs that width, the box from VisibleBox and an angle from NormalRotation, and
 * its matrix goes on to StampContent. No state is kept between calls; StampFontSize ties placement
 * and drawing together.
 */
#include "quorvix/index/stamp.h"

#include "quorvix/pdf/text_encoding.h"

#include <algorithm>
#include <array>
#include <charconv>
#include <cmath>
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

// Helvetica's ascender and descender, in 1/1000 em.
constexpr double Ascent = 718;
constexpr double Descent = 207;

// Components run from 0 to 1, the range the rg operator takes.
struct TColour {
    double R, G, B;
};
constexpr std::array<TColour, 7> Colours = {{
    {0, 0, 0},                                     // 1 black
    {1, 1, 1},                                     // 2 white
    {1, 0, 0},                                     // 3 red
    {0, 128.0 / 255.0, 0},                         // 4 green
    {0, 0, 1},                                     // 5 blue
    {128.0 / 255.0, 128.0 / 255.0, 128.0 / 255.0}, // 6 grey
    {1, 1, 0},                                     // 7 yellow
}};

// Decodes one UTF-8 sequence at `pos`; returns false for an invalid one (and skips one byte).
bool NextCodePoint(const std::string& text, size_t& pos, uint32_t& cp) {
    // Without the cast a byte above 0x7F would be negative where char is signed, and the shifts
    // and comparisons below would fail.
    auto byte = [&](size_t i) { return static_cast<unsigned char>(text[i]); };
    unsigned char lead = byte(pos);
    // The high bits of the lead byte give the length: 0xE2 >> 4 is 0xE, so three bytes. A stray
    // continuation byte such as 0x82 fits no pattern and gets 0.
    size_t length = lead < 0x80           ? 1
                    : (lead >> 5) == 0x6  ? 2
                    : (lead >> 4) == 0xE  ? 3
                    : (lead >> 3) == 0x1E ? 4
                                          : 0;
    if (length == 0 || pos + length > text.size()) {
        ++pos;
        return false;
    }
    cp = length == 1   ? lead
         : length == 2 ? (lead & 0x1Fu)
         : length == 3 ? (lead & 0x0Fu)
                       : (lead & 0x07u);
    for (size_t i = 1; i < length; ++i) {
        // Only the lead byte is skipped here, so the bytes after it are examined again and a valid
        // character among them is kept.
        if ((byte(pos + i) & 0xC0) != 0x80) {
            ++pos;
            return false;
        }
        // Each continuation byte adds six bits: E2 82 AC goes 0x2, 0x82, 0x20AC, the euro sign.
        cp = (cp << 6) | (byte(pos + i) & 0x3Fu);
    }
    // Smallest code point that needs each length, indexed by length. C0 80 decodes to 0, below
    // 0x80, and is refused as overlong. A refusal at this point has already moved `pos` past the
    // whole sequence.
    static constexpr uint32_t Minimum[] = {0, 0, 0x80, 0x800, 0x10000};
    pos += length;
    return cp >= Minimum[length] && cp <= 0x10FFFF && !(cp >= 0xD800 && cp <= 0xDFFF);
}

// Writes at most four decimals, without trailing zeros, and a space to end the operand: 128/255
// becomes "0.502 " and 12 becomes "12 ". Fixed notation matters because PDF numbers have no
// exponent form.
void AppendNumber(std::string& out, double value) {
    // A tiny negative value would otherwise round to "-0.0000" and come out as "-0".
    if (std::fabs(value) < 0.00005) {
        value = 0;
    }
    char buffer[64];
    auto [end, ec] =
        std::to_chars(buffer, buffer + sizeof(buffer), value, std::chars_format::fixed, 4);
    // If the number does not fit the buffer the text stays empty, and "0" is written so that the
    // operator keeps its operand count.
    std::string text(buffer, ec == std::errc() ? end : buffer);
    if (text.find('.') != std::string::npos) {
        while (text.back() == '0') {
            text.pop_back();
        }
        if (text.back() == '.') {
            text.pop_back();
        }
    }
    out += text.empty() ? "0" : text;
    out += ' ';
}

bool ReadRect(const TValue& box, TRect& rect) {
    if (!box.IsArray() || box.Items().size() != 4) {
        return false;
    }
    double v[4];
    for (size_t i = 0; i < 4; ++i) {
        if (!box.Items()[i].Number(v[i])) {
            return false;
        }
    }
    // A box may name any two opposite corners: [612 792 0 0] becomes 0 0 612 792.
    rect = TRect{std::min(v[0], v[2]), std::min(v[1], v[3]), std::max(v[0], v[2]),
                 std::max(v[1], v[3])};
    return std::isfinite(rect.Llx) && std::isfinite(rect.Lly) && std::isfinite(rect.Urx) &&
           std::isfinite(rect.Ury) && rect.Urx > rect.Llx && rect.Ury > rect.Lly;
}

TRect Visible(const TValue& mediaBox, const TValue& cropBox) {
    TRect media{0, 0, 612, 792};
    (void)ReadRect(mediaBox, media);
    TRect crop;
    if (!ReadRect(cropBox, crop)) {
        return media;
    }
    // The overlap of both boxes: a crop box of -10 -10 600 800 in a media box of 0 0 612 792 gives
    // 0 0 600 792.
    TRect visible{std::max(media.Llx, crop.Llx), std::max(media.Lly, crop.Lly),
                  std::min(media.Urx, crop.Urx), std::min(media.Ury, crop.Ury)};
    // Boxes that merely touch along an edge have no area in common and count as disjoint too.
    if (visible.Urx <= visible.Llx || visible.Ury <= visible.Lly) {
        return media;
    }
    return visible;
}

int Rotation(long long value) {
    // The remainder keeps the sign of the value, so -90 stays -90 and needs the 360 added to
    // become 270; 450 becomes 90, and 45 ends as 0.
    value %= 360;
    if (value < 0) {
        value += 360;
    }
    return value % 90 == 0 ? static_cast<int>(value) : 0;
}

} // namespace

std::string ToWinAnsi(const std::string& utf8) {
    std::string result;
    size_t pos = 0;
    while (pos < utf8.size()) {
        uint32_t cp = 0;
        // NextCodePoint moves `pos` on failure as well, so the loop ends for malformed input too.
        if (!NextCodePoint(utf8, pos, cp) || cp < 0x20 || cp == 0x7F) {
            result += '?';
            continue;
        }
        int code = WinAnsiCode(cp);
        auto byte = static_cast<unsigned char>(code < 0 ? '?' : code);
        // A width of 0 marks a code without a glyph; such a code would be drawn as nothing sure
        // and measured as nothing.
        result += HelveticaWidths[byte] == 0 ? '?' : static_cast<char>(byte);
    }
    return result;
}

double HelveticaWidth(const std::string& text, double size) {
    double width = 0;
    for (char c : text) {
        // Advances are simply summed, without kerning: "Hi" is 722 + 222 = 944, or 11.328 points
        // at size 12.
        width += HelveticaWidths[static_cast<unsigned char>(c)];
    }
    return width * size / 1000.0;
}

TRect VisibleBox(const TValue& mediaBox, const TValue& cropBox) {
    return Visible(mediaBox, cropBox);
}

int NormalRotation(const TValue& rotate) {
    return rotate.IsInteger() ? Rotation(rotate.AsInteger()) : 0;
}

TStampPlacement PlaceStamp(const TRect& visible, int rotation, double textWidth, int position) {
    // On a quarter turn the reader's width is the box's height: a 612 by 792 page turned by 90 is
    // shown 792 wide and 612 high.
    bool sideways = rotation == 90 || rotation == 270;
    double width = sideways ? visible.Ury - visible.Lly : visible.Urx - visible.Llx;
    double height = sideways ? visible.Urx - visible.Llx : visible.Ury - visible.Lly;
    double ascent = Ascent * StampFontSize / 1000.0;
    double descent = Descent * StampFontSize / 1000.0;

    // The baseline's start in display space: origin at the visible box's lower left corner as
    // the reader sees it, x to the right, y upwards.
    int column = (position - 1) % 3;
    // Positions 1 and 4 are column 0, 2 and 5 column 1, 3 and 6 column 2. A text 100 wide on a
    // page 612 wide starts at 12, 256 or 500.
    double x = column == 0   ? StampMargin
               : column == 1 ? (width - textWidth) / 2
                             : width - StampMargin - textWidth;
    // Text too wide for the page keeps its start visible and runs off the right: a centred text of
    // 700 on 612 would start at -44 and is moved to 12. On a page narrower than two margins it
    // starts at the middle.
    x = std::max(x, std::min(StampMargin, width / 2));
    // The margin is measured to the glyphs, not the baseline: on a page 792 high the baseline is
    // at 771.384 for the top row and 14.484 for the bottom one.
    double y = position <= 3 ? height - StampMargin - ascent : StampMargin + descent;

    // Display space to user space.
    auto toUser = [&](double dx, double dy, double& ux, double& uy) {
        // The display origin is a different corner of the box for each angle. At 90 it is the
        // lower right one, and moving right on the screen means moving up in user space.
        switch (rotation) {
        case 90:
            ux = visible.Urx - dy;
            uy = visible.Lly + dx;
            break;
        case 180:
            ux = visible.Urx - dx;
            uy = visible.Ury - dy;
            break;
        case 270:
            ux = visible.Llx + dy;
            uy = visible.Ury - dx;
            break;
        default:
            ux = visible.Llx + dx;
            uy = visible.Lly + dy;
            break;
        }
    };
    TStampPlacement placement;
    static constexpr double Cos[] = {1, 0, -1, 0};
    static constexpr double Sin[] = {0, 1, 0, -1};
    // Indexes the two tables, so `rotation` must be 0, 90, 180 or 270. At 90 the matrix starts 0 1
    // -1 0, which sends the baseline up user space as toUser does.
    int quarter = rotation / 90;
    placement.A = Cos[quarter];
    placement.B = Sin[quarter];
    placement.C = -Sin[quarter];
    placement.D = Cos[quarter];
    toUser(x, y, placement.E, placement.F);

    const double pad = 1;
    double corners[4][2] = {{x - pad, y - descent - pad},
                            {x + textWidth + pad, y - descent - pad},
                            {x - pad, y + ascent + pad},
                            {x + textWidth + pad, y + ascent + pad}};
    // Starts inside out so that the first corner sets all four sides. A turn changes which corner
    // is lowest, hence the minimum and maximum over all of them.
    TRect rect{1e300, 1e300, -1e300, -1e300};
    for (auto& corner : corners) {
        double ux = 0;
        double uy = 0;
        toUser(corner[0], corner[1], ux, uy);
        rect.Llx = std::min(rect.Llx, ux);
        rect.Lly = std::min(rect.Lly, uy);
        rect.Urx = std::max(rect.Urx, ux);
        rect.Ury = std::max(rect.Ury, uy);
    }
    placement.LinkRect = rect;
    return placement;
}

std::string ContentString(const std::string& bytes) {
    // A byte below 0x18 other than \b \t \n \f \r calls for hex; so does a string of which more
    // than a fifth are other bytes that are not printable ASCII.
    size_t others = 0;
    for (char c : bytes) {
        auto byte = static_cast<unsigned char>(c);
        if (byte < 0x18 && c != '\b' && c != '\t' && c != '\n' && c != '\f' && c != '\r') {
            // Counting the whole string as unprintable forces the hex branch below.
            others = bytes.size();
            break;
        }
        others += (byte >= 0x18 && byte < 0x20) || byte >= 0x7F ? 1 : 0;
    }
    static constexpr char Digits[] = "0123456789abcdef";
    std::string out;
    // Two such bytes in ten give 10 > 10 and stay literal, three give 15 > 10 and go to hex. An
    // empty string yields "()".
    if (5 * others > bytes.size()) {
        out += '<';
        for (char c : bytes) {
            auto byte = static_cast<unsigned char>(c);
            out += Digits[byte >> 4];
            out += Digits[byte & 0xF];
        }
        return out + '>';
    }
    out += '(';
    for (char c : bytes) {
        auto byte = static_cast<unsigned char>(c);
        const char* escape = c == '\b'   ? "\\b"
                             : c == '\t' ? "\\t"
                             : c == '\n' ? "\\n"
                             : c == '\f' ? "\\f"
                             : c == '\r' ? "\\r"
                                         : nullptr;
        if (escape != nullptr) {
            out += escape;
        } else if (c == '(' || c == ')' || c == '\\') {
            out += '\\';
            out += c;
        } else if (byte < 0x20 || (byte >= 0x7F && byte < 0xA0)) {
            // The octal escape has all three digits, so a digit that follows in the text is not
            // taken into it: 0x80 becomes \200.
            out += '\\';
            out += Digits[byte >> 6];
            out += Digits[(byte >> 3) & 7];
            out += Digits[byte & 7];
        } else {
            out += c;
        }
    }
    return out + ')';
}

std::string StampContent(const std::string& fontName, const std::string& winAnsiText, int colour,
                         const TStampPlacement& placement) {
    // A colour out of range takes the nearest end: 0 gives black, 9 gives yellow.
    const TColour& c = Colours[static_cast<size_t>(std::clamp(colour, 1, 7) - 1)];
    // q and Q confine the font, colour and render mode to the stamp. `fontName` is written as it
    // comes, so it must bring its leading slash.
    std::string out = "q BT ";
    out += fontName + ' ';
    AppendNumber(out, StampFontSize);
    out += "Tf 0 Tr ";
    AppendNumber(out, c.R);
    AppendNumber(out, c.G);
    AppendNumber(out, c.B);
    out += "rg ";
    for (double v :
         {placement.A, placement.B, placement.C, placement.D, placement.E, placement.F}) {
        AppendNumber(out, v);
    }
    // Tm has to follow BT, which resets the text matrix. Unrotated at the bottom left of a page at
    // the origin the operands are 1 0 0 1 12 14.484.
    out += "Tm ";
    out += ContentString(winAnsiText);
    out += " Tj ET Q\n";
    return out;
}

} // namespace quorvix
