#pragma once

// The arithmetic that adapts the window's layout, drawn for a screen of 120 pixels per inch, to
// the screen it opens on, and places the file dialog. Pure functions over plain rectangles: no
// window, screen or font is touched, so that every front end computes the same numbers.

namespace tarn {

// A point in pixels.
struct TPoint {
    int X = 0;
    int Y = 0;
    friend bool operator==(const TPoint&, const TPoint&) = default;
};

// A size in pixels.
struct TSize {
    int Width = 0;
    int Height = 0;
    friend bool operator==(const TSize&, const TSize&) = default;
};

// A rectangle in pixels: its top-left corner and its size.
struct TRect {
    int Left = 0;
    int Top = 0;
    int Width = 0;
    int Height = 0;
    int Right() const { return Left + Width; }
    int Bottom() const { return Top + Height; }
    friend bool operator==(const TRect&, const TRect&) = default;
};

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
TRect ScaleControlRect(const TRect& design, int textHeight);

// Returns a control's own font size (in pixels on the design screen) scaled by textHeight / 16.
int ScaleFontPixels(int designPixels, int textHeight);

// Returns the height of a single-line edit or drop-down list whose font has `fontTextHeight`.
int EditHeight(int fontTextHeight);

// Returns the client size that gives a window the outer size `outer` when its frame adds
// `frameExtra` (frame width and height together) to the client area.
TSize ClientSizeForOuter(const TSize& outer, const TSize& frameExtra);

// Returns the top-left corner of a dialog of outer size `dialog` on a monitor whose free area is
// `available`: centred horizontally, with one third of the free height above it and two thirds
// below. A dialog larger than the free area keeps its top-left corner inside it.
TPoint DialogPosition(const TRect& available, const TSize& dialog);

} // namespace tarn
