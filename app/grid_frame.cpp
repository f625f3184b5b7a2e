// The frame check.
#include "app/grid_frame.h"

#include "app/cell_colours.h"

// Right and bottom are summed in 64 bits, so a large captX plus the capture width cannot overflow;
// a frame whose edge lies exactly on the grid's right or bottom edge still counts as inside.
bool FrameInsideGrid(const CaptureFrame& f, const DesktopRect& grid) {
    const int64_t right = int64_t{f.captX} + CaptureWidth(f);
    const int64_t bottom = int64_t{f.captY} + CaptureHeight(f);
    return f.captX >= grid.left && f.captY >= grid.top && right <= grid.right &&
           bottom <= grid.bottom;
}

bool LooksLikeGrid(const SamplePixel& pixel) {
    // Gives nothing for a point that cannot be read, else whether its colour is any cell state
    // (CellStateOf other than -1).
    const auto isCell = [&](int32_t v, int32_t r) -> std::optional<bool> {
        const std::optional<ui::Color> c = pixel(v, r);
        if (!c) return std::nullopt;
        return CellStateOf(*c) != -1;
    };
    bool firstRowReadable = false;
    bool firstRowCell = false;
    for (int32_t v = 0; v < 16; ++v) {
        // An unreadable header point counts as no cell.
        if (isCell(v, -1).value_or(false)) return false;
        const std::optional<bool> cell = isCell(v, 0);
        firstRowReadable |= cell.has_value();
        firstRowCell |= cell.value_or(false);
    }
    if (isCell(16, 0).value_or(false)) return false;
    // The last column and the last row: where one of their points can be read, one shows a cell.
    const int32_t lastColumn = isCell(8, 0).value_or(false) ? 15 : 7;
    // True when a point shows a cell, or when none of the count points can be read; false only
    // when some were readable and none showed a cell.
    const auto endShown = [&](auto point, int32_t count) {
        bool readable = false;
        for (int32_t i = 0; i < count; ++i) {
            const std::optional<bool> cell = point(i);
            if (cell.value_or(false)) return true;
            readable |= cell.has_value();
        }
        return !readable;
    };
    if (!endShown([&](int32_t r) { return isCell(lastColumn, r); }, 10)) return false;
    if (!endShown([&](int32_t v) { return isCell(v, 9); }, lastColumn + 1)) return false;
    // Rows 1 to 9 are searched only when no point of the first row could be read.
    if (firstRowReadable) return firstRowCell;
    for (int32_t r = 1; r < 10; ++r)
        for (int32_t v = 0; v < 16; ++v)
            if (isCell(v, r).value_or(false)) return true;
    return false;
}
