// The capture frame arithmetic: the frame, its size and each cell's sample point at the default
// and scaled geometries, and the screen points at the ends of the integer range.
#include "app/capture_frame.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <limits>
#include <vector>

namespace {

TEST(CaptureFrameTest, DefaultGeometryGivesTheListedSamplePoints) {
    CaptureSettings s;  // 1.0, 504, 372, 243, 8, 6
    CaptureFrame f = ComputeCaptureFrame({100, 150, 900, 550}, s);
    EXPECT_EQ(f.captX, 343);
    EXPECT_EQ(f.captY, 150);
    EXPECT_EQ(f.cellW, 31.5);
    EXPECT_EQ(CaptureWidth(f), 504);
    EXPECT_EQ(CaptureHeight(f), 372);
    std::vector<int> ys, xs;
    for (int r = 0; r < 10; ++r) ys.push_back(SampleY(f, s, r));
    for (int v = 0; v < 16; ++v) xs.push_back(SampleX(f, s, v));
    EXPECT_THAT(ys, ::testing::ElementsAre(39, 73, 107, 141, 175, 208, 242, 276, 310, 344));
    EXPECT_THAT(xs, ::testing::ElementsAre(8, 39, 71, 102, 134, 165, 197, 228, 260, 291, 323, 354,
                                           386, 417, 449, 480));
}

TEST(CaptureFrameTest, PickOffsetsTenAndEightMoveEveryPointTwoPixels) {
    CaptureSettings s;
    s.pickXOff = 10;
    s.pickYOff = 8;
    CaptureFrame f = ComputeCaptureFrame({0, 0, 0, 0}, s);
    EXPECT_EQ(SampleY(f, s, 0), 41);
    EXPECT_EQ(SampleY(f, s, 9), 346);
    EXPECT_EQ(SampleX(f, s, 0), 10);
    EXPECT_EQ(SampleX(f, s, 8), 262);  // the controller pixel
    EXPECT_EQ(SampleX(f, s, 15), 482);
}

// A frame whose corner lies at the end of the 32-bit range has no screen point past it; the
// automation must not click a point that wrapped around to the other side.
TEST(CaptureFrameTest, ScreenSamplePointsThatLeaveTheIntegerRangeAreNone) {
    CaptureSettings s;
    CaptureFrame f = ComputeCaptureFrame({100, 150, 900, 550}, s);
    EXPECT_EQ(ScreenSamplePoint(f, s, 15, 9), (DesktopPoint{343 + 480, 150 + 344}));
    const int32_t kMax = std::numeric_limits<int32_t>::max();
    const int32_t kMin = std::numeric_limits<int32_t>::min();
    const CaptureFrame edges[] = {
        {kMax - 3, 0, 31.5, 372.0 / 11},
        {0, kMax - 3, 31.5, 372.0 / 11},
    };
    for (const CaptureFrame& e : edges) {
        EXPECT_EQ(ScreenSamplePoint(e, s, 0, 0), std::nullopt) << e.captX << "," << e.captY;
    }
    EXPECT_EQ(ScreenSamplePoint({kMin, 0, 31.5, 372.0 / 11}, s, 0, 0),
              (DesktopPoint{kMin + 8, 39}));
    s.pickXOff = -10;  // to the left of the frame: below the smallest integer
    EXPECT_EQ(ScreenSamplePoint({kMin, 0, 31.5, 372.0 / 11}, s, 0, 0), std::nullopt);
    EXPECT_EQ(ScreenSamplePoint({kMin + 10, 0, 31.5, 372.0 / 11}, s, 0, 0),
              (DesktopPoint{kMin, 39}));
}

TEST(CaptureFrameTest, ScaledSizesUseExtendedProductsOfRoundedCellSizes) {
    struct Case {
        double scale;
        int32_t captW, captH, captL, left;
        int32_t captX, width, height;
    };
    const Case cases[] = {
        // 558 / 11 stored as a double times 11 in extended precision falls just short of 558.
        {1.5, 504, 372, 243, 100, 464, 756, 557},
        {1.25, 504, 372, 243, 100, 403, 630, 465},
        {2.0, 504, 372, 243, -10, 476, 1008, 744},
        {1.0, 504, 372, 243, -300, -57, 504, 372},  // truncation toward zero, not down
        {0.001, 504, 372, 243, 0, 0, 0, 0},
    };
    for (const Case& c : cases) {
        CaptureSettings s;
        s.Scale = c.scale;
        s.captW = c.captW;
        s.captH = c.captH;
        s.captL = c.captL;
        CaptureFrame f = ComputeCaptureFrame({c.left, 7, 0, 0}, s);
        EXPECT_EQ(f.captX, c.captX) << "scale " << c.scale << " left " << c.left;
        EXPECT_EQ(CaptureWidth(f), c.width) << "scale " << c.scale;
        EXPECT_EQ(CaptureHeight(f), c.height) << "scale " << c.scale;
    }
}

}  // namespace
