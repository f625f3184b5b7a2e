// The main window brought onto a present screen.
#include "app/screen_placement.h"

#include <algorithm>
#include <cstdint>
#include <limits>
#include <utility>

namespace {

// The length shared by [aFrom, aTo) and [bFrom, bTo), or 0 when they are apart. The subtraction is
// done in 64 bits, so extreme int32 coordinates do not overflow.
int64_t Overlap(int32_t aFrom, int32_t aTo, int32_t bFrom, int32_t bTo) {
    return std::max<int64_t>(0, int64_t{std::min(aTo, bTo)} - std::max(aFrom, bFrom));
}

// The distance from one interval to another along an axis, 0 when they meet.
int64_t Gap(int32_t aFrom, int32_t aTo, int32_t bFrom, int32_t bTo) {
    if (aTo <= bFrom) return int64_t{bFrom} - aTo;
    if (bTo <= aFrom) return int64_t{aFrom} - bTo;
    return 0;
}

// A window at least as large as the area, or starting before it, goes to areaFrom. Otherwise it is
// pulled back just enough: from 1900, size 400, area 0..1920 gives min(1900, 1520) = 1520.
int32_t Fit(int32_t from, int32_t size, int32_t areaFrom, int32_t areaTo) {
    if (size >= areaTo - areaFrom || from < areaFrom) return areaFrom;
    return std::min(from, areaTo - size);
}

// A function-local static holding the test override; when empty, MonitorWorkAreas asks the system.
std::optional<std::vector<DesktopRect>>& TestAreas() {
    static std::optional<std::vector<DesktopRect>> areas;
    return areas;
}

}  // namespace

std::vector<DesktopRect> MonitorWorkAreas() { return TestAreas() ? *TestAreas() : SystemWorkAreas(); }

void SetMonitorWorkAreasForTest(std::optional<std::vector<DesktopRect>> areas) {
    TestAreas() = std::move(areas);
}

DesktopPoint PlaceOnPresentScreen(const DesktopRect& window, const std::vector<DesktopRect>& areas) {
    const DesktopPoint kept{window.left, window.top};
    if (areas.empty()) return kept;
    // Only the top strip is tested. A window whose title bar can be grabbed on one area stays
    // where it is, even when most of it lies off every screen.
    const int32_t stripBottom = window.top + kTitleStripHeight;
    for (const DesktopRect& area : areas) {
        if (Overlap(window.left, window.right, area.left, area.right) >= kTitleGripWidth &&
            Overlap(window.top, stripBottom, area.top, area.bottom) >= kTitleGripHeight)
            return kept;
    }
    // Nearest means the smallest squared gap, with 0 for an area the window touches. The strict
    // comparison keeps the earlier area on ties, so the primary wins among equals.
    const DesktopRect* nearest = &areas.front();
    int64_t nearestDistance = std::numeric_limits<int64_t>::max();
    for (const DesktopRect& area : areas) {
        const int64_t dx = Gap(window.left, window.right, area.left, area.right);
        const int64_t dy = Gap(window.top, window.bottom, area.top, area.bottom);
        const int64_t distance = dx * dx + dy * dy;
        if (distance < nearestDistance) {
            nearest = &area;
            nearestDistance = distance;
        }
    }
    return {Fit(window.left, window.right - window.left, nearest->left, nearest->right),
            Fit(window.top, window.bottom - window.top, nearest->top, nearest->bottom)};
}
