#pragma once

// The arithmetic that adapts the window's layout, drawn for a screen of 120 pixels per inch,
// to the screen it opens on. Pure functions: no widget, no screen, no font is touched.

#include <QPoint>
#include <QRect>
#include <QSize>

namespace tarn {

// The screen resolution the layout is drawn for.
inline constexpr int DesignPixelsPerInch = 120;
// The text height of "0" in the window's font on the design screen.
inline constexpr int DesignTextHeight = 16;
// What a single-line edit or a drop-down list adds to its font's text height.
inline constexpr int EditExtraHeight = 8;

// Returns `number * numerator / denominator` rounded to the nearest integer, halves away from
// zero, computed in 64 bits. `denominator` must not be 0.
int MulDiv(int number, int numerator, int denominator);

// Returns the window font's height in pixels on a screen of `pixelsPerInch`: `designHeight`
// itself at 120 pixels per inch, otherwise scaled by pixelsPerInch / 120 and rounded.
int ScreenFontHeight(int designHeight, int pixelsPerInch);

// Returns whether the controls are scaled for a window font whose text height is `textHeight`.
bool ControlsNeedScaling(int textHeight);

// Returns the design rectangle `design` scaled by textHeight / 16: its left, top, right and
// bottom edges are scaled each, and width and height are the differences of the scaled edges.
QRect ScaleControlRect(const QRect& design, int textHeight);

// Returns a control's own font size (in pixels on the design screen) scaled by textHeight / 16.
int ScaleFontPixels(int designPixels, int textHeight);

// Returns the height of a single-line edit or drop-down list whose font has `fontTextHeight`.
int EditHeight(int fontTextHeight);

// Returns the client size that gives a window the outer size `outer` when its frame adds
// `frameExtra` (frame width and height together) to the client area.
QSize ClientSizeForOuter(const QSize& outer, const QSize& frameExtra);

// Returns the top-left corner of a dialog of outer size `dialog` on a monitor whose free area is
// `available`: centred horizontally, with one third of the free height above it and two thirds
// below. A dialog larger than the free area keeps its top-left corner inside it.
QPoint DialogPosition(const QRect& available, const QSize& dialog);

} // namespace tarn
