// The colours a grid cell shows at its sample point and the state each stands for. The one place
// that tells ON from OFF: the tick's samples, its controller detection and frame check, the
// automation's look at a toggled cell, and the tests that read the stand-in's screen all ask
// CellStateOf, so that a colour the monitor comes to use is added here and nowhere else.
#pragma once
#include <cstdint>

#include "ui/bitmap.h"

// Pure blue and pure white: nothing else the grid draws is either colour.
constexpr ui::Color kOnColour{0, 0, 255};
constexpr ui::Color kOffColour{255, 255, 255};

// 1 ON, 0 OFF, -1 any other colour: no cell's state (the header, a selected cell, the end of an
// 8-bit row, another window).
constexpr int8_t CellStateOf(ui::Color colour) {
    if (colour == kOnColour) return 1;
    if (colour == kOffColour) return 0;
    return -1;
}
