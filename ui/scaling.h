#pragma once

// The layout arithmetic of core/scaling.h for Qt's own rectangles, points and sizes.

#include "core/scaling.h"

#include <QPoint>
#include <QRect>
#include <QSize>

namespace tarn {

// Returns the client size that gives a window the outer size `outer` (core's
// ClientSizeForOuter).
QSize ClientSizeForOuter(const QSize& outer, const QSize& frameExtra);

// Returns the top-left corner of a dialog of outer size `dialog` on a monitor whose free area is
// `available` (core's DialogPosition).
QPoint DialogPosition(const QRect& available, const QSize& dialog);

} // namespace tarn
