#include "ui/scaling.h"

#include <algorithm>
#include <cstdint>

namespace tarn {

int MulDiv(int number, int numerator, int denominator) {
    const int64_t product = int64_t{number} * numerator;
    const int64_t absProduct = product < 0 ? -product : product;
    const int64_t absDenominator = denominator < 0 ? -int64_t{denominator} : int64_t{denominator};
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

QRect ScaleControlRect(const QRect& design, int textHeight) {
    const int left = MulDiv(design.x(), textHeight, DesignTextHeight);
    const int top = MulDiv(design.y(), textHeight, DesignTextHeight);
    const int right = MulDiv(design.x() + design.width(), textHeight, DesignTextHeight);
    const int bottom = MulDiv(design.y() + design.height(), textHeight, DesignTextHeight);
    return QRect(left, top, right - left, bottom - top);
}

int ScaleFontPixels(int designPixels, int textHeight) {
    return MulDiv(designPixels, textHeight, DesignTextHeight);
}

int EditHeight(int fontTextHeight) {
    return fontTextHeight + EditExtraHeight;
}

QSize ClientSizeForOuter(const QSize& outer, const QSize& frameExtra) {
    return QSize(std::max(0, outer.width() - frameExtra.width()),
                 std::max(0, outer.height() - frameExtra.height()));
}

QPoint DialogPosition(const QRect& available, const QSize& dialog) {
    const int freeWidth = available.width() - dialog.width();
    const int freeHeight = available.height() - dialog.height();
    return QPoint(available.x() + std::max(0, freeWidth / 2),
                  available.y() + std::max(0, freeHeight / 3));
}

} // namespace tarn
