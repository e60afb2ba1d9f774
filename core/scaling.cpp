/*
 * Computes positions, sizes and font heights from the design values, with the scaling done by
 * MulDiv so that results round alike.
 */
#include "core/scaling.h"

#include <algorithm>
#include <cstdint>

namespace tarn {

int MulDiv(int number, int numerator, int denominator) {
    const int64_t product = int64_t{number} * numerator;
    const int64_t absProduct = product < 0 ? -product : product;
    const int64_t absDenominator = denominator < 0 ? -int64_t{denominator} : int64_t{denominator};
    // Half the divisor is added to the magnitude, and the sign put back afterwards, because
    // division truncates: -5 * 1 / 2 gives (5 + 1) / 2 = 3, then -3.
    const int64_t rounded = (absProduct + absDenominator / 2) / absDenominator;
    const bool negative = (product < 0) != (denominator < 0);
    return static_cast<int>(negative ? -rounded : rounded);
}

int ScreenFontHeight(int designHeight, int pixelsPerInch) {
    if (pixelsPerInch == DesignPixelsPerInch) {
        return designHeight;
    }
    return MulDiv(designHeight, pixelsPerInch, DesignPixelsPerInch);
}

bool ControlsNeedScaling(int textHeight) {
    return textHeight != DesignTextHeight;
}

TRect ScaleControlRect(const TRect& design, int textHeight) {
    // Scaling edges keeps touching controls touching. Left 2 and width 5 at text height 12 give
    // edges 2 and 5, so width 3, where the width alone would round to 4.
    const int left = MulDiv(design.Left, textHeight, DesignTextHeight);
    const int top = MulDiv(design.Top, textHeight, DesignTextHeight);
    const int right = MulDiv(design.Right(), textHeight, DesignTextHeight);
    const int bottom = MulDiv(design.Bottom(), textHeight, DesignTextHeight);
    return TRect{left, top, right - left, bottom - top};
}

int ScaleFontPixels(int designPixels, int textHeight) {
    return MulDiv(designPixels, textHeight, DesignTextHeight);
}

int EditHeight(int fontTextHeight) {
    // The addition is not scaled: a text height of 20 gives 28.
    return fontTextHeight + EditExtraHeight;
}

TSize ClientSizeForOuter(const TSize& outer, const TSize& frameExtra) {
    return TSize{std::max(0, outer.Width - frameExtra.Width),
                 std::max(0, outer.Height - frameExtra.Height)};
}

TPoint DialogPosition(const TRect& available, const TSize& dialog) {
    const int freeWidth = available.Width - dialog.Width;
    const int freeHeight = available.Height - dialog.Height;
    // A dialog 100 pixels too wide gets -50 here, which the maximum turns into 0.
    return TPoint{available.Left + std::max(0, freeWidth / 2),
                  available.Top + std::max(0, freeHeight / 3)};
}

} // namespace tarn
