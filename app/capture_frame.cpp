// The capture frame arithmetic.
#include "app/capture_frame.h"

#include <cmath>
#include <limits>

namespace {

// Truncation toward zero; values beyond the 32-bit range saturate, as no pixel lies there.
int32_t Trunc(long double value) {
    // A NaN has no truncation, so it gives 0.
    if (std::isnan(value)) return 0;
    // Converting a floating value outside int32's range is undefined, so it is clamped before the
    // cast.
    if (value >= static_cast<long double>(std::numeric_limits<int32_t>::max()))
        return std::numeric_limits<int32_t>::max();
    if (value <= static_cast<long double>(std::numeric_limits<int32_t>::min()))
        return std::numeric_limits<int32_t>::min();
    return static_cast<int32_t>(value);
}

}  // namespace

CaptureFrame ComputeCaptureFrame(const DesktopRect& gridRect, const CaptureSettings& s) {
    CaptureFrame f;
    // Only the x offset is scaled. captY stays the grid's top. For example, left 100, captL 10 and
    // Scale 1.5 give 115.
    f.captX = Trunc(static_cast<long double>(gridRect.left) +
                    static_cast<long double>(s.captL) * s.Scale);
    f.captY = gridRect.top;
    // For example, captW 320 at Scale 1.25 gives cellW 25, and CaptureWidth then gives 400.
    f.cellW = static_cast<double>(static_cast<long double>(s.captW) * s.Scale / 16);
    f.cellH = static_cast<double>(static_cast<long double>(s.captH) * s.Scale / 11);
    return f;
}

int32_t CaptureWidth(const CaptureFrame& f) {
    return Trunc(static_cast<long double>(f.cellW) * 16);
}

int32_t CaptureHeight(const CaptureFrame& f) {
    return Trunc(static_cast<long double>(f.cellH) * 11);
}

int32_t SampleX(const CaptureFrame& f, const CaptureSettings& s, int32_t v) {
    return Trunc(static_cast<long double>(v) * f.cellW +
                 static_cast<long double>(s.pickXOff) * s.Scale);
}

int32_t SampleY(const CaptureFrame& f, const CaptureSettings& s, int32_t r) {
    // Row r is read r+1 cells down, below the header row. For example, cellH 20, pickYOff 5 and
    // Scale 1 put row 0 at 25.
    return Trunc(static_cast<long double>(r + 1) * f.cellH +
                 static_cast<long double>(s.pickYOff) * s.Scale);
}

std::optional<DesktopPoint> ScreenSamplePoint(const CaptureFrame& f, const CaptureSettings& s,
                                              int32_t v, int32_t r) {
    // Summed in int64, so an int32 overflow shows up as out of range instead of wrapping.
    const int64_t x = int64_t{SampleX(f, s, v)} + f.captX;
    const int64_t y = int64_t{SampleY(f, s, r)} + f.captY;
    auto fits = [](int64_t value) {
        return value >= std::numeric_limits<int32_t>::min() &&
               value <= std::numeric_limits<int32_t>::max();
    };
    if (!fits(x) || !fits(y)) return std::nullopt;
    return DesktopPoint{static_cast<int32_t>(x), static_cast<int32_t>(y)};
}
