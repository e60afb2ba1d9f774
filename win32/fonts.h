#pragma once

// The layout's fonts as GDI fonts, and their measures for the layout's adaptation to the screen.

#include "core/adapted_layout.h"
#include "win32/windows_api.h"

#include <string>

namespace tarn {

// Returns a new GDI font for `font`: its family, its character height in pixels (a negative
// height), regular or bold, the default character set. The caller deletes it. Throws
// std::runtime_error when GDI cannot make it.
HFONT CreateLayoutFont(const TFontSpec& font);

// Returns the screen's pixels per inch, as GDI reports them.
int ScreenPixelsPerInch();

// GDI's measures: the height of "0" in a font, and the size a label's single line of text takes
// (DrawText with DT_CALCRECT).
class TGdiMeasure : public TFontMeasure {
public:
    int TextHeight(const TFontSpec& font) const override;
    TSize FittedSize(const std::string& text, const TFontSpec& font) const override;

    // The same for a GDI font.
    static int TextHeight(HFONT font);
    static TSize FittedSize(const std::string& text, HFONT font);
};

} // namespace tarn
