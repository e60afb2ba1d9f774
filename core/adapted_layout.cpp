/*
 * Computes the control table in one pass over the layout's controls. The window's font is settled
 * first, because its measured text height decides whether the controls are scaled and by how much.
 * Each row then gets its font before its rectangle, since edit heights and fitted labels are
 * measured in that font. The extent grows from the finished rectangles.
 */
#include "core/adapted_layout.h"

#include <algorithm>

namespace tarn {

TAdaptedLayout AdaptLayout(const TFormLayout& layout, int pixelsPerInch,
                           const TFontMeasure& measure) {
    TAdaptedLayout adapted;
    adapted.WindowFont = layout.Font;
    adapted.WindowFont.PixelSize = ScreenFontHeight(layout.Font.PixelSize, pixelsPerInch);
    adapted.TextHeight = measure.TextHeight(adapted.WindowFont);
    adapted.Scaled = ControlsNeedScaling(adapted.TextHeight);

    for (const TControlSpec& control : layout.Controls) {
        TControlRow row;
        row.Name = control.Name;
        row.Kind = control.Kind;
        row.Text = control.Text;
        row.TabOrder = control.TabOrder;
        row.OwnFont = control.Font.has_value();
        row.Font = adapted.WindowFont;
        // A control's own font does not go through ScreenFontHeight: unless the controls are
        // scaled, it keeps the pixel size of the layout.
        if (control.Font) {
            row.Font = *control.Font;
            if (adapted.Scaled) {
                row.Font.PixelSize = ScaleFontPixels(control.Font->PixelSize, adapted.TextHeight);
            }
        }
        row.Rect = control.Geometry;
        if (adapted.Scaled) {
            row.Rect = ScaleControlRect(control.Geometry, adapted.TextHeight);
            if (control.Kind == TControlKind::Edit || control.Kind == TControlKind::List) {
                row.Rect.Height = EditHeight(measure.TextHeight(row.Font));
            }
        }
        if (control.AutoSize) {
            const TSize fitted = measure.FittedSize(control.Text, row.Font);
            row.Rect.Width = fitted.Width;
            row.Rect.Height = fitted.Height;
        }
        adapted.Extent.Width = std::max(adapted.Extent.Width, row.Rect.Right());
        adapted.Extent.Height = std::max(adapted.Extent.Height, row.Rect.Bottom());
        adapted.Controls.push_back(std::move(row));
    }
    return adapted;
}

} // namespace tarn
