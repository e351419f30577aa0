#include "imaging/watermark_geometry.h"

#include <gtest/gtest.h>

#include <cmath>
#include <vector>

namespace {

using namespace imaging;

TEST(WatermarkColour, AlphaAndArgb) {
    struct Case {
        int color, transparent;
        std::uint32_t argb;
    };
    const Case cases[] = {
        {0x0000FF, 30, 0x4CFF0000u},  // red at the default opacity: alpha 76
        {0xFFFFFF, 100, 0xFFFFFFFFu},
        {0x00FF00, 20, 0x3300FF00u},  // alpha 51
        {0xFF0000, 30, 0x4C0000FFu},  // blue is the high byte of a Windows colour
        {0x123456, 50, 0x7F563412u},  // 127.5 -> 127
        {static_cast<int>(0xAB000000u), 100, 0xFF000000u},  // the top byte of the colour is ignored
        {0, 0, 0x00000000u},
        {0xFFFFFF, 1000, 0xFFFFFFFFu},  // kept within 255 instead of overflowing into the colour
        {0xFFFFFF, -50, 0x00FFFFFFu},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << std::hex << c.color << " at " << std::dec << c.transparent);
        EXPECT_EQ(WatermarkArgb(c.color, c.transparent), c.argb);
    }
    EXPECT_EQ(WatermarkAlpha(30), 76);
    EXPECT_EQ(WatermarkAlpha(20), 51);
    EXPECT_EQ(WatermarkAlpha(100), 255);
}

TEST(WatermarkFontStyle, BoldAndItalicBits) {
    WatermarkSettings settings;
    settings.bold = 0;
    settings.italic = 0;
    EXPECT_EQ(WatermarkFontStyle(settings), 0);
    settings.bold = 5;
    EXPECT_EQ(WatermarkFontStyle(settings), 1);
    settings.italic = -1;
    EXPECT_EQ(WatermarkFontStyle(settings), 3);
    settings.bold = 0;
    EXPECT_EQ(WatermarkFontStyle(settings), 2);
}

TEST(WatermarkPlacement, EveryModeCentresTheTextOnThePicture) {
    struct Case {
        int mode;
        float rotation;
    };
    // atan(300 / 400) = 36.87 degrees
    const Case cases[] = {{0, 36.8699f}, {1, 0.0f}, {2, -36.8699f}, {7, 36.8699f}, {-3, 36.8699f}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.mode);
        const WatermarkPlacement placement = PlaceWatermark(c.mode, 400, 300);
        EXPECT_NEAR(placement.rotation, c.rotation, 1e-3);
        float x = 0, y = 0;
        MapWatermarkPoint(placement, placement.anchorX, placement.anchorY, &x, &y);
        EXPECT_NEAR(x, 200.0f, 1e-3);
        EXPECT_NEAR(y, 150.0f, 1e-3);
    }
    const WatermarkPlacement horizontal = PlaceWatermark(1, 400, 300);
    EXPECT_EQ(horizontal.anchorX, 200.0f);
    EXPECT_EQ(horizontal.anchorY, 150.0f);
    EXPECT_EQ(PlaceWatermark(0, 400, 300).anchorX, 250.0f);  // half the diagonal
}

TEST(WatermarkPlacement, DiagonalsRunTheRightWay) {
    // Text written to the right (+x in text space) goes down the picture in mode 0, up in mode 2.
    float x0 = 0, y0 = 0, x1 = 0, y1 = 0;
    const WatermarkPlacement descending = PlaceWatermark(0, 400, 300);
    MapWatermarkPoint(descending, descending.anchorX - 10, 0, &x0, &y0);
    MapWatermarkPoint(descending, descending.anchorX + 10, 0, &x1, &y1);
    EXPECT_GT(x1, x0);
    EXPECT_GT(y1, y0);
    const WatermarkPlacement ascending = PlaceWatermark(2, 400, 300);
    MapWatermarkPoint(ascending, -10, 0, &x0, &y0);
    MapWatermarkPoint(ascending, 10, 0, &x1, &y1);
    EXPECT_GT(x1, x0);
    EXPECT_LT(y1, y0);
}

// A text whose box grows linearly with the em size, recording the sizes tried.
struct LinearText {
    float widthPerPoint;
    float heightPerPoint;
    std::vector<int>* tried;
    std::optional<TextBox> operator()(int size) const {
        tried->push_back(size);
        return TextBox{widthPerPoint * size, heightPerPoint * size};
    }
};

TEST(WatermarkFontSize, LargestFittingSizeFromTheStartDownInStepsOfTwo) {
    std::vector<int> tried;
    // Horizontal, 400 by 300: start 30; width 10 per point needs size < 40, height 2 per point < 150.
    EXPECT_EQ(FindWatermarkFontSize(400, 300, 0, LinearText{10, 2, &tried}), 30);
    EXPECT_EQ(tried, (std::vector<int>{30}));
    tried.clear();
    // width 20 per point: needs 20 * size < 400, so 19 or less; from 30: 30, 28, ..., 18.
    EXPECT_EQ(FindWatermarkFontSize(400, 300, 0, LinearText{20, 2, &tried}), 18);
    EXPECT_EQ(tried, (std::vector<int>{30, 28, 26, 24, 22, 20, 18}));
    tried.clear();
    // A box exactly as wide as the picture does not fit (strictly inside).
    EXPECT_EQ(FindWatermarkFontSize(400, 300, 0, LinearText{400.0f / 20, 1, &tried}), 18);
}

TEST(WatermarkFontSize, RotatedBoxMustFitBothWays) {
    std::vector<int> tried;
    const double angle = WatermarkAngle(0, 400, 300);  // sin 0.6, cos 0.8
    // box 10s by 2s: needs 300 > 2s*0.8 + 10s*0.6 = 7.6s and 400 > 8.0s + 1.2s = 9.2s: s < 39.47, s < 43.4
    EXPECT_EQ(FindWatermarkFontSize(400, 300, angle, LinearText{10, 2, &tried}), 30);
    tried.clear();
    // box 20s by 2s: 300 > 13.6s -> s <= 22; 400 > 17.2s -> s <= 23: from 30 in steps of 2 -> 22
    EXPECT_EQ(FindWatermarkFontSize(400, 300, angle, LinearText{20, 2, &tried}), 22);
}

TEST(WatermarkFontSize, NoSizeForSmallPicturesOrWhenNothingFits) {
    std::vector<int> tried;
    EXPECT_FALSE(FindWatermarkFontSize(400, 8, 0, LinearText{1, 1, &tried}).has_value());
    EXPECT_TRUE(tried.empty());  // starting size 0: nothing measured
    EXPECT_FALSE(FindWatermarkFontSize(40, 300, 0, LinearText{100, 1, &tried}).has_value());
    EXPECT_EQ(tried, (std::vector<int>{30, 28, 26, 24, 22, 20, 18, 16, 14, 12, 10, 8, 6, 4, 2}));
    tried.clear();
    // An odd start ends at 1, never at 0 or below.
    EXPECT_FALSE(FindWatermarkFontSize(40, 50, 0, LinearText{100, 1, &tried}).has_value());
    EXPECT_EQ(tried, (std::vector<int>{5, 3, 1}));
    // A size whose font cannot be made is skipped.
    const MeasureText noFontAbove10 = [](int size) -> std::optional<TextBox> {
        if (size > 10) return std::nullopt;
        return TextBox{1, 1};
    };
    EXPECT_EQ(FindWatermarkFontSize(400, 300, 0, noFontAbove10), 10);
}

TEST(PlanWatermark, OffOrUnfitGivesNoPlan) {
    std::vector<int> tried;
    WatermarkSettings settings;
    settings.use = 0;
    EXPECT_FALSE(PlanWatermark(settings, 400, 300, LinearText{1, 1, &tried}).has_value());
    EXPECT_TRUE(tried.empty());
    settings.use = 1;
    EXPECT_FALSE(PlanWatermark(settings, 400, 8, LinearText{1, 1, &tried}).has_value());
    EXPECT_FALSE(PlanWatermark(settings, 0, 300, LinearText{1, 1, &tried}).has_value());
    settings.mode = 1;
    settings.color = 0x0000FF;
    const auto plan = PlanWatermark(settings, 400, 300, LinearText{10, 2, &tried});
    ASSERT_TRUE(plan.has_value());
    EXPECT_EQ(plan->emSize, 30);
    EXPECT_EQ(plan->argb, 0x4CFF0000u);
    EXPECT_EQ(plan->fontStyle, 3);
    EXPECT_EQ(plan->placement.anchorX, 200.0f);
}

}  // namespace
