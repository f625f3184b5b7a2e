// Where the grid's cells lie in a copy of the screen: the capture frame a tick computes from the
// grid window's rectangle and the capture settings, and the sample point of each cell in it. The
// arithmetic is kept apart from the tick because the automation clicks the same points the tick
// reads, and a click computed another way would land on another cell.
#pragma once
#include <cstddef>
#include <cstdint>
#include <optional>

#include "app/desktop.h"
#include "app/settings.h"

// The grid's cells: 10 rows of 16 under a header row, one sample each.
constexpr size_t kBitCount = 160;

// The frame's top-left corner on the screen and the size of one cell.
struct CaptureFrame {
    int32_t captX = 0;
    int32_t captY = 0;
    double cellW = 0;
    double cellH = 0;
};

// Products, quotients and sums are formed in long double (80-bit extended with mingw-w64 and g++
// on x86-64), cell sizes are stored as double, and every conversion to pixels truncates toward
// zero.
CaptureFrame ComputeCaptureFrame(const DesktopRect& gridRect, const CaptureSettings& settings);
int32_t CaptureWidth(const CaptureFrame& frame);
int32_t CaptureHeight(const CaptureFrame& frame);
// The sample point of cell column v (0 = leftmost) and of cell row r (0 = first under the
// header), relative to the captured image.
int32_t SampleX(const CaptureFrame& frame, const CaptureSettings& settings, int32_t v);
int32_t SampleY(const CaptureFrame& frame, const CaptureSettings& settings, int32_t r);
// The same point on the screen (moved by captX, captY), or nothing when the sum leaves the 32-bit
// range: no screen reaches there, and the automation must not click a wrapped-around point.
std::optional<DesktopPoint> ScreenSamplePoint(const CaptureFrame& frame,
                                              const CaptureSettings& settings, int32_t v,
                                              int32_t r);
