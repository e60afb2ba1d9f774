#pragma once

#include "quorvix/pdf/value.h"

#include <string>

namespace quorvix {

// A rectangle in a page's user space, normalised: Llx <= Urx, Lly <= Ury.
struct TRect {
    double Llx = 0;
    double Lly = 0;
    double Urx = 0;
    double Ury = 0;
};

// Where the stamp goes on one page: the text matrix (its baseline starts at E, F and runs along
// A, B) and the rectangle of the link over the text, both in user space.
struct TStampPlacement {
    double A = 1, B = 0, C = 0, D = 1, E = 0, F = 0;
    TRect LinkRect;
};

constexpr double StampFontSize = 12;
constexpr double StampMargin = 12;

// Returns `utf8` in WinAnsi encoding; a character WinAnsi lacks, a control character and a byte
// that is not part of valid UTF-8 become '?'.
std::string ToWinAnsi(const std::string& utf8);

// Returns the width of the WinAnsi text `text` in Helvetica at `size` points.
double HelveticaWidth(const std::string& text, double size);

// Returns the part of the page the reader sees: the crop box within the media box, both resolved
// (the numbers of a box too). A missing or malformed media box is US Letter; a missing, malformed
// or disjoint crop box is the media box.
TRect VisibleBox(const TValue& mediaBox, const TValue& cropBox);

// Returns /Rotate, resolved, as 0, 90, 180 or 270 (clockwise, as displayed); anything else is 0.
int NormalRotation(const TValue& rotate);

// Places a text of width `textWidth` at `position` (1 top left ... 6 bottom right) of the page
// as displayed: `visible` turned by `rotation`, a margin of StampMargin from its edges.
TStampPlacement PlaceStamp(const TRect& visible, int rotation, double textWidth, int position);

// Returns the string `bytes` as a content stream spells it: in hex when it holds a control byte
// below 0x18 other than \b \t \n \f \r, or when more than a fifth of it is not printable
// ASCII; otherwise literal, with ( ) \ escaped, \b \t \n \f \r as such, the other bytes below
// 0x20 and those from 0x7F to 0x9F in octal.
std::string ContentString(const std::string& bytes);

// Returns the content stream that draws `winAnsiText` with the font resource `fontName`
// in colour `colour` (1 black ... 7 yellow) at `placement`, inside q ... Q.
std::string StampContent(const std::string& fontName, const std::string& winAnsiText, int colour,
                         const TStampPlacement& placement);

} // namespace quorvix
