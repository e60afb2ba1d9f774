#pragma once

// Where the stamp goes on a page: the box the reader sees, the page's rotation, and the
// stamp's place in them.

#include "quorvix/pdf/value.h"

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

// Returns the part of the page the reader sees: the crop box within the media box, both resolved
// (the numbers of a box too). A missing or malformed media box is US Letter; a missing, malformed
// or disjoint crop box is the media box.
TRect VisibleBox(const TValue& mediaBox, const TValue& cropBox);

// Returns /Rotate, resolved, as 0, 90, 180 or 270 (clockwise, as displayed); anything else is 0.
int NormalRotation(const TValue& rotate);

// Places a text of width `textWidth` at `position` (1 top left ... 6 bottom right) of the page
// as displayed: `visible` turned by `rotation`, a margin of StampMargin from its edges.
TStampPlacement PlaceStamp(const TRect& visible, int rotation, double textWidth, int position);

} // namespace quorvix
