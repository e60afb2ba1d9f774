/*
 * Turns Qt's rectangles and sizes into the core's types, leaves the arithmetic to the core
 * functions of the same names, and turns the results back.
 */
#include "ui/scaling.h"

namespace tarn {

namespace {

TRect FromQt(const QRect& rect) {
    return TRect{rect.x(), rect.y(), rect.width(), rect.height()};
}

} // namespace

QSize ClientSizeForOuter(const QSize& outer, const QSize& frameExtra) {
    // The TSize arguments pick the core's overload; with QSize this function would call itself.
    const TSize client = ClientSizeForOuter(TSize{outer.width(), outer.height()},
                                            TSize{frameExtra.width(), frameExtra.height()});
    return QSize(client.Width, client.Height);
}

QPoint DialogPosition(const QRect& available, const QSize& dialog) {
    const TPoint position =
        DialogPosition(FromQt(available), TSize{dialog.width(), dialog.height()});
    return QPoint(position.X, position.Y);
}

} // namespace tarn
