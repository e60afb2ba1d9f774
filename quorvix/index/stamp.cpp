/*
 * Builds the content stream text that draws one line of stamp text. Numbers go through
 * AppendNumber, which leaves a space after each, so operands and operators can simply be strung
 * together. The whole is wrapped in q and Q, so its colour and text settings do not reach content
 * that follows.
 */
#include "quorvix/index/stamp.h"

#include "quorvix/pdf/writer.h"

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
    // Values that would round to zero become plain 0, so a tiny negative is not written as "-0".
    if (std::fabs(value) < 0.00005) {
        value = 0;
    }
    char buffer[64];
    // Fixed notation, because PDF numbers allow no exponent: 128/255 gives "0.5020", trimmed to
    // "0.502", and 12 ends as "12".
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

std::string StampContent(const std::string& fontName, const std::string& winAnsiText, int colour,
                         const TStampPlacement& placement) {
    // Out-of-range colours are clamped: 0 gives black, 9 gives yellow.
    const TColour& c = Colours[static_cast<size_t>(std::clamp(colour, 1, 7) - 1)];
    std::string out = "q BT ";
    // No slash is added here, so `fontName` must bring its own.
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
    AppendString(winAnsiText, false, out, TStringSpelling::FontText);
    out += " Tj ET Q\n";
    return out;
}

} // namespace quorvix
