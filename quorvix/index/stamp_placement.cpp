/*
 * Turns a page's boxes and its rotation into the text matrix and link rectangle of the stamp.
 * VisibleBox and NormalRotation bring values read from the file into the form PlaceStamp relies
 * on: a normalised rectangle and a quarter turn. PlaceStamp lays the text out on the page as
 * displayed, then maps points back to user space. No state is kept between calls.
 */
#include "quorvix/index/stamp_placement.h"

#include <algorithm>
#include <cmath>

namespace quorvix {
namespace {

// Helvetica's ascender and descender, in 1/1000 em.
constexpr double Ascent = 718;
constexpr double Descent = 207;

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
    // A box may name any two opposite corners: [612 792 0 0] becomes 0, 0, 612, 792.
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
    TRect visible{std::max(media.Llx, crop.Llx), std::max(media.Lly, crop.Lly),
                  std::min(media.Urx, crop.Urx), std::min(media.Ury, crop.Ury)};
    // Boxes that are disjoint or merely touch leave no area: a crop box starting at x = 700 beside
    // a media box ending at 612 gives Llx 700 and Urx 612.
    if (visible.Urx <= visible.Llx || visible.Ury <= visible.Lly) {
        return media;
    }
    return visible;
}

int Rotation(long long value) {
    value %= 360;
    // The remainder keeps the sign of the value: -90 stays -90 and becomes 270 here, while 450 is
    // already 90.
    if (value < 0) {
        value += 360;
    }
    return value % 90 == 0 ? static_cast<int>(value) : 0;
}

} // namespace

TRect VisibleBox(const TValue& mediaBox, const TValue& cropBox) {
    return Visible(mediaBox, cropBox);
}

int NormalRotation(const TValue& rotate) {
    return rotate.IsInteger() ? Rotation(rotate.AsInteger()) : 0;
}

// `rotation` must be 0, 90, 180 or 270, as NormalRotation returns it, because rotation / 90
// indexes the four-entry tables below.
TStampPlacement PlaceStamp(const TRect& visible, int rotation, double textWidth, int position) {
    bool sideways = rotation == 90 || rotation == 270;
    double width = sideways ? visible.Ury - visible.Lly : visible.Urx - visible.Llx;
    double height = sideways ? visible.Urx - visible.Llx : visible.Ury - visible.Lly;
    double ascent = Ascent * StampFontSize / 1000.0;
    double descent = Descent * StampFontSize / 1000.0;

    // The baseline's start in display space: origin at the visible box's lower left corner as
    // the reader sees it, x to the right, y upwards.
    int column = (position - 1) % 3;
    // For a text 100 wide on a page 612 wide, x is 12, 256 or 500.
    double x = column == 0   ? StampMargin
               : column == 1 ? (width - textWidth) / 2
                             : width - StampMargin - textWidth;
    // A text too wide for the page starts at the left margin and runs off the right: 300 on a
    // width of 200, centred, would start at -50 and is moved to 12.
    x = std::max(x, std::min(StampMargin, width / 2));
    // The margin is measured to the ascender or descender, not the baseline: at height 792 the
    // baseline is at 771.384 on top, 14.484 at the bottom.
    double y = position <= 3 ? height - StampMargin - ascent : StampMargin + descent;

    // Display space to user space.
    auto toUser = [&](double dx, double dy, double& ux, double& uy) {
        switch (rotation) {
        // Shown turned clockwise, the page has its user-space lower right corner at the display's
        // lower left, so moving right on display is moving up in user space.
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
    // Starts inside out so that the first corner replaces all four sides. Taking minima and maxima
    // over the corners keeps the rectangle normalised, whichever corner the rotation makes lowest.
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

} // namespace quorvix
