#pragma once

// Qt's fonts as the layout model of core/ measures them.

#include "core/adapted_layout.h"

#include <QFont>

#include <memory>

class QLabel;

namespace tarn {

// Returns the Qt font for `wanted`, at the stand-in's width where the stand-in draws the layout's
// family (ApplyStandInWidth), as the window draws it.
QFont LayoutFont(const TFontSpec& wanted);

// Measures with Qt's own metrics: a font's line height, and the size a plain-text label fits
// itself to (its size hint). Needs the application object.
class TQtFontMeasure : public TFontMeasure {
public:
    TQtFontMeasure();
    ~TQtFontMeasure() override;
    int TextHeight(const TFontSpec& font) const override;
    TSize FittedSize(const std::string& text, const TFontSpec& font) const override;

private:
    std::unique_ptr<QLabel> Label; // made once, measured with each text and font
};

} // namespace tarn
