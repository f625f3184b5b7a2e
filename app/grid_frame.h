// Whether a copy of the grid looks like the grid: the check a frame passes before any of its
// samples counts.
#pragma once
#include <cstdint>
#include <functional>
#include <optional>

#include "app/desktop.h"
#include "app/capture_frame.h"

// Whether the capture frame lies inside the grid window's rectangle: a frame that reaches past
// the grid is laid out at a larger scale than the grid is drawn at.
bool FrameInsideGrid(const CaptureFrame& frame, const DesktopRect& grid);

// The colour of the copy at the sample point of column v (0 to 15; 16 is one column right of
// the last) in row r (0 to 9; -1 is the header row above the first), or nothing when that point
// cannot be read (another window lies over it there, or it lies outside the copy).
using SamplePixel = std::function<std::optional<ui::Color>(int32_t v, int32_t r)>;

// The grid's picture, read at the frame's sample points:
// - the header row shows no cell colour at any column (a copy white all over fails here);
// - the first cell row shows a cell colour at one of its columns at least: the monitor always
//   shows its first device there (a black or blank copy fails here, and so does a grid drawn so
//   much larger than the frame that the first row's points land in its header); when none of
//   that row can be read, a point of any other row will do;
// - one column right of the last, the first cell row shows no cell colour: the grid has 16
//   columns (a grid drawn larger than the frame has more cells there);
// - the last column of the mode (16 columns when the first row's ninth shows a cell colour, else
//   8) shows a cell colour in one of its rows, and the last row in one of its columns: the grid
//   ends where the geometry puts its end (a grid drawn smaller than the frame has ended before).
// Points that cannot be read are left out of each rule.
bool LooksLikeGrid(const SamplePixel& pixel);
