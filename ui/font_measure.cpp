/*
 * Turns layout font specs into Qt fonts and measures line heights and label sizes with them.
 */
#include "ui/font_measure.h"

#include "ui/application.h"

#include <QFontMetrics>
#include <QLabel>

namespace tarn {

QFont LayoutFont(const TFontSpec& wanted) {
    QFont font(QString::fromStdString(wanted.Family));
    font.setPixelSize(wanted.PixelSize);
    font.setBold(wanted.Bold);
    ApplyStandInWidth(font);
    return font;
}

TQtFontMeasure::TQtFontMeasure() : Label(std::make_unique<QLabel>()) {
    // Otherwise text that looks like markup would be measured as rendered.
    Label->setTextFormat(Qt::PlainText);
}

// Defined here because deleting the label needs QLabel's full type.
TQtFontMeasure::~TQtFontMeasure() = default;

int TQtFontMeasure::TextHeight(const TFontSpec& font) const {
    return QFontMetrics(LayoutFont(font)).height();
}

TSize TQtFontMeasure::FittedSize(const std::string& text, const TFontSpec& font) const {
    // The label still holds the previous call's font and text.
    Label->setFont(LayoutFont(font));
    Label->setText(QString::fromStdString(text));
    const QSize size = Label->sizeHint();
    return TSize{size.width(), size.height()};
}

} // namespace tarn
