// The main window's kept position against the monitors present now.
#include "app/screen_placement.h"

#include <gtest/gtest.h>

#include <vector>

namespace {

// The main window's outer size, about.
constexpr int32_t kW = 256, kH = 460;

// Builds a rectangle as left, top, right, bottom from a top-left corner and the fixed size. For
// example, WindowAt(100, 200) gives {100, 200, 356, 660}.
DesktopRect WindowAt(int32_t left, int32_t top) { return {left, top, left + kW, top + kH}; }

// Each case gives the top-left corner the window should end up at. A window that keeps enough of
// its title bar on a present area stays put. Otherwise it is pushed, on each axis, just far enough
// into the nearest area. For example, WindowAt(300, 1500) on the primary alone keeps x and gets y
// = 1040 - 460 = 580.
TEST(ScreenPlacementTest, AWindowWhoseTitleBarCanBeTakenStaysElseComesToTheNearestScreen) {
    // A primary of 1920 x 1080 with the taskbar along its foot, and a second monitor to its left
    // at negative coordinates, higher up.
    const DesktopRect primary{0, 0, 1920, 1040};
    // The left monitor spans x -1280..0 and y -200..824, so its top lies 200 above the primary's.
    // The "above both" case lands at y = -200 because of this.
    const DesktopRect left{-1280, -200, 0, 824};
    const std::vector<DesktopRect> both{primary, left};
    const std::vector<DesktopRect> primaryOnly{primary};
    struct Case {
        const char* name;
        DesktopRect window;
        std::vector<DesktopRect> areas;
        DesktopPoint placed;
    };
    // Where the title bar is one pixel short of the grip inside an area, the window moves. For
    // example, at the right edge the left becomes 1920 - 256 = 1664. On an area smaller than the
    // window, the corner is pinned to the area's own corner. With no areas at all, the window is
    // returned unchanged.
    const Case cases[] = {
        {"on the primary", WindowAt(100, 200), primaryOnly, {100, 200}},
        {"on the left monitor, present", WindowAt(-900, -100), both, {-900, -100}},
        {"on the left monitor, gone", WindowAt(-900, -100), primaryOnly, {0, 0}},
        {"far to the left, gone", WindowAt(-3000, 500), primaryOnly, {0, 500}},
        {"beyond the right edge, gone", WindowAt(2500, 300), primaryOnly, {1920 - kW, 300}},
        {"below the bottom", WindowAt(300, 1500), primaryOnly, {300, 1040 - kH}},
        {"half off the right edge", WindowAt(1920 - kW / 2, 300), primaryOnly,
         {1920 - kW / 2, 300}},
        {"half off the bottom", WindowAt(300, 1040 - kH / 2), primaryOnly, {300, 1040 - kH / 2}},
        {"title bar just inside at the right", WindowAt(1920 - kTitleGripWidth, 300), primaryOnly,
         {1920 - kTitleGripWidth, 300}},
        {"title bar too little inside at the right", WindowAt(1920 - kTitleGripWidth + 1, 300),
         primaryOnly, {1920 - kW, 300}},
        {"title bar partly above the top", WindowAt(400, kTitleGripHeight - kTitleStripHeight),
         primaryOnly, {400, kTitleGripHeight - kTitleStripHeight}},
        {"title bar above the top", WindowAt(400, kTitleGripHeight - kTitleStripHeight - 1),
         primaryOnly, {400, 0}},
        {"title bar under the taskbar", WindowAt(400, 1040 - kTitleGripHeight + 1), primaryOnly,
         {400, 1040 - kH}},
        {"straddling both, title bar on the left one", WindowAt(-100, -150), both, {-100, -150}},
        {"above both, nearer the left one", WindowAt(-700, -900), both, {-700, -200}},
        {"a screen smaller than the window", WindowAt(5000, 5000),
         std::vector<DesktopRect>{{0, 0, 200, 300}}, {0, 0}},
        {"no screens told", WindowAt(5000, 5000), std::vector<DesktopRect>{}, {5000, 5000}},
    };
    for (const Case& c : cases) {
        // Names the failing case in the assertion output, since all cases share one expectation
        // line.
        SCOPED_TRACE(c.name);
        EXPECT_EQ(PlaceOnPresentScreen(c.window, c.areas), c.placed);
    }
}

}  // namespace
