// The layout adapted to the screen, with fonts whose text heights the test chooses.
#include "core/adapted_layout.h"

#include "tests/core/layout_printers.h"

#include <gtest/gtest.h>

#include <string>

namespace tarn {
namespace {

// Text height: the font's pixel size plus a fixed leading; a fitted label is 7 pixels per
// character wide and as high as the text.
class TFakeMeasure : public TFontMeasure {
public:
    explicit TFakeMeasure(int leading) : Leading(leading) {}
    int TextHeight(const TFontSpec& font) const override { return font.PixelSize + Leading; }
    TSize FittedSize(const std::string& text, const TFontSpec& font) const override {
        return TSize{7 * static_cast<int>(text.size()), TextHeight(font)};
    }

private:
    int Leading;
};

TFormLayout SampleLayout() {
    TFormLayout layout;
    layout.Font = TFontSpec{"MS Sans Serif", 14, false};
    TControlSpec label;
    label.Name = "Label1";
    label.Kind = TControlKind::Label;
    label.Geometry = TRect{16, 16, 246, 16};
    label.Font = TFontSpec{"MS Sans Serif", 13, true};
    label.Text = "Textcolour";
    label.AutoSize = true;
    TControlSpec edit;
    edit.Name = "Edit1";
    edit.Kind = TControlKind::Edit;
    edit.Geometry = TRect{20, 36, 602, 24};
    edit.TabOrder = 0;
    TControlSpec list = edit;
    list.Name = "LCol";
    list.Kind = TControlKind::List;
    list.Geometry = TRect{368, 248, 257, 24};
    list.Font = TFontSpec{"MS Sans Serif", 13, true};
    list.TabOrder = 1;
    TControlSpec button;
    button.Name = "Button1";
    button.Kind = TControlKind::Button;
    button.Geometry = TRect{20, 115, 158, 31};
    button.Font = TFontSpec{"MS Sans Serif", 17, true};
    button.Text = "Select a file ...";
    button.TabOrder = 2;
    layout.Controls = {label, edit, list, button};
    return layout;
}

TEST(AdaptLayout, AtTheDesignTextHeightOnlyLabelsFitThemselves) {
    // 120 pixels per inch, text height 14 + 2 = 16: nothing scales.
    const TAdaptedLayout adapted = AdaptLayout(SampleLayout(), 120, TFakeMeasure(2));
    EXPECT_EQ(adapted.WindowFont, (TFontSpec{"MS Sans Serif", 14, false}));
    EXPECT_EQ(adapted.TextHeight, 16);
    EXPECT_FALSE(adapted.Scaled);
    ASSERT_EQ(adapted.Controls.size(), 4u);
    EXPECT_EQ(adapted.Controls[0].Rect, (TRect{16, 16, 70, 15}));
    EXPECT_EQ(adapted.Controls[0].Font, (TFontSpec{"MS Sans Serif", 13, true}));
    EXPECT_TRUE(adapted.Controls[0].OwnFont);
    EXPECT_EQ(adapted.Controls[1].Rect, (TRect{20, 36, 602, 24}));
    EXPECT_EQ(adapted.Controls[1].Font, adapted.WindowFont);
    EXPECT_FALSE(adapted.Controls[1].OwnFont);
    EXPECT_EQ(adapted.Controls[2].Rect, (TRect{368, 248, 257, 24}));
    EXPECT_EQ(adapted.Controls[3].Rect, (TRect{20, 115, 158, 31}));
    EXPECT_EQ(adapted.Controls[3].Text, "Select a file ...");
    EXPECT_EQ(adapted.Controls[3].TabOrder, 2);
    EXPECT_EQ(adapted.Extent, (TSize{625, 272}));
}

TEST(AdaptLayout, TheTwoStepsAreIndependent) {
    const struct {
        const char* What;
        int PixelsPerInch;
        int Leading;
        int WindowPixels;
        int TextHeight;
        TRect Label, Edit, List, Button;
        int LabelPixels, ButtonPixels;
    } cases[] = {
        // 96: the font gets 11 pixels, text height 13; everything scales by 13 / 16, edits and
        // lists take their font's text height plus 8.
        {"96, text height 13",
         96,
         2,
         11,
         13,
         {13, 13, 70, 13},
         {16, 29, 489, 21},
         {299, 202, 209, 21},
         {16, 93, 129, 26},
         11,
         14},
        // 96, but a font that still has text height 16: the font follows the screen, the
        // controls stay.
        {"96, text height 16",
         96,
         5,
         11,
         16,
         {16, 16, 70, 18},
         {20, 36, 602, 24},
         {368, 248, 257, 24},
         {20, 115, 158, 31},
         13,
         17},
        // 120, but a font with text height 20: the font stays, the controls grow by 20 / 16.
        {"120, text height 20",
         120,
         6,
         14,
         20,
         {20, 20, 70, 22},
         {25, 45, 753, 28},
         {460, 310, 321, 30},
         {25, 144, 198, 39},
         16,
         21},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.What);
        const TAdaptedLayout adapted =
            AdaptLayout(SampleLayout(), c.PixelsPerInch, TFakeMeasure(c.Leading));
        EXPECT_EQ(adapted.WindowFont.PixelSize, c.WindowPixels);
        EXPECT_EQ(adapted.TextHeight, c.TextHeight);
        EXPECT_EQ(adapted.Scaled, c.TextHeight != 16);
        EXPECT_EQ(adapted.Controls[0].Rect, c.Label);
        EXPECT_EQ(adapted.Controls[1].Rect, c.Edit);
        EXPECT_EQ(adapted.Controls[2].Rect, c.List);
        EXPECT_EQ(adapted.Controls[3].Rect, c.Button);
        EXPECT_EQ(adapted.Controls[0].Font.PixelSize, c.LabelPixels);
        EXPECT_EQ(adapted.Controls[1].Font.PixelSize, c.WindowPixels);
        EXPECT_EQ(adapted.Controls[3].Font.PixelSize, c.ButtonPixels);
        EXPECT_EQ(adapted.Extent.Width, std::max(c.Edit.Right(), c.List.Right()));
    }
}

} // namespace
} // namespace tarn
