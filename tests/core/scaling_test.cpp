// The layout arithmetic of core/scaling.h in the core's own types; tests/ui/scaling_test.cpp
// holds the full tables through the Qt types, these rows run in every build, Windows included.
#include "core/scaling.h"

#include "tests/core/layout_printers.h"

#include <gtest/gtest.h>

namespace tarn {
namespace {

TEST(Scaling, FontFollowsTheScreenAndControlsTheirEdges) {
    EXPECT_EQ(ScreenFontHeight(14, 120), 14);
    EXPECT_EQ(ScreenFontHeight(14, 96), 11);  // 11.2
    EXPECT_EQ(ScreenFontHeight(14, 144), 17); // 16.8
    EXPECT_EQ(MulDiv(-1, 1, 2), -1);
    EXPECT_EQ(MulDiv(2000000000, 3, 4), 1500000000);
    EXPECT_FALSE(ControlsNeedScaling(16));
    EXPECT_TRUE(ControlsNeedScaling(13));
    // Label8: its width scaled alone would be 261; its edges give 280 - 20.
    EXPECT_EQ(ScaleControlRect(TRect{24, 192, 321, 113}, 13), (TRect{20, 156, 260, 92}));
    EXPECT_EQ(ScaleControlRect(TRect{20, 36, 602, 24}, 20), (TRect{25, 45, 753, 30}));
    EXPECT_EQ(ScaleFontPixels(17, 13), 14);
    EXPECT_EQ(EditHeight(13), 21);
}

TEST(Scaling, FrameAndDialogPlacement) {
    EXPECT_EQ(ClientSizeForOuter(TSize{691, 400}, TSize{2, 27}), (TSize{689, 373}));
    EXPECT_EQ(ClientSizeForOuter(TSize{691, 400}, TSize{800, 500}), (TSize{0, 0}));
    EXPECT_EQ(DialogPosition(TRect{0, 40, 1280, 760}, TSize{600, 460}), (TPoint{340, 140}));
    EXPECT_EQ(DialogPosition(TRect{1920, 0, 1024, 768}, TSize{624, 468}), (TPoint{2120, 100}));
    EXPECT_EQ(DialogPosition(TRect{0, 0, 640, 480}, TSize{700, 500}), (TPoint{0, 0}));
}

} // namespace
} // namespace tarn
