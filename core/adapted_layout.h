#pragma once

// The window's layout adapted to the screen it opens on: the control table that every front end
// builds its window to, and that the tests hold each front end's live window against.

#include "core/form_layout.h"
#include "core/scaling.h"

#include <string>
#include <vector>

namespace tarn {

// What the adaptation needs to know of the toolkit's fonts.
class TFontMeasure {
public:
    virtual ~TFontMeasure() = default;
    // Returns the text height of "0" in `font`: ascent and descent, as a line of text has.
    virtual int TextHeight(const TFontSpec& font) const = 0;
    // Returns the size a self-sizing label with `text` in `font` fits itself to.
    virtual TSize FittedSize(const std::string& text, const TFontSpec& font) const = 0;
};

// One control on the screen.
struct TControlRow {
    std::string Name;
    TControlKind Kind = TControlKind::Label;
    TRect Rect; // inside the client area, before any scrolling
    TFontSpec Font;
    bool OwnFont = false; // false: the window's font
    std::string Text;     // at start: a label's or button's caption, empty for edits and lists
    int TabOrder = -1;
};

struct TAdaptedLayout {
    TFontSpec WindowFont;
    int TextHeight = 0;  // of the window's font
    bool Scaled = false; // whether the controls were scaled by TextHeight / 16
    std::vector<TControlRow> Controls;
    TSize Extent; // the client size the controls need: their right-most and lowest edges
};

// Adapts `layout` to a screen of `pixelsPerInch`, in two independent steps. First the window's
// font height follows the screen (ScreenFontHeight). Then, when the text height of that font is
// not 16, every control is scaled by its edges (ScaleControlRect), its own font by the same ratio
// (ScaleFontPixels), and edits and lists take the height their font gives them (EditHeight).
// Self-sizing labels keep their scaled top-left corner and fit themselves to their text.
TAdaptedLayout AdaptLayout(const TFormLayout& layout, int pixelsPerInch,
                           const TFontMeasure& measure);

} // namespace tarn
