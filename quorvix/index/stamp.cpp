#include "quorvix/index/stamp.h"

#include <algorithm>
#include <array>
#include <charconv>
#include <cmath>

namespace quorvix {
namespace {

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

void AppendNumber(std::string& out, double value) {
    if (std::fabs(value) < 0.00005) {
        value = 0;
    }
    char buffer[64];
    auto [end, ec] =
        std::to_chars(buffer, buffer + sizeof(buffer), value, std::chars_format::fixed, 4);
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

} // namespace

std::string ContentString(const std::string& bytes) {
    // A byte below 0x18 other than \b \t \n \f \r calls for hex; so does a string of which more
    // than a fifth are other bytes that are not printable ASCII.
    size_t others = 0;
    for (char c : bytes) {
        auto byte = static_cast<unsigned char>(c);
        if (byte < 0x18 && c != '\b' && c != '\t' && c != '\n' && c != '\f' && c != '\r') {
            others = bytes.size();
            break;
        }
        others += (byte >= 0x18 && byte < 0x20) || byte >= 0x7F ? 1 : 0;
    }
    static constexpr char Digits[] = "0123456789abcdef";
    std::string out;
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
    const TColour& c = Colours[static_cast<size_t>(std::clamp(colour, 1, 7) - 1)];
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
    out += "Tm ";
    out += ContentString(winAnsiText);
    out += " Tj ET Q\n";
    return out;
}

} // namespace quorvix
