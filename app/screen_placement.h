// Where the main window goes at start-up when the position kept in the settings file lies on no
// screen present now: a laptop undocked from the monitor the window was on, a monitor unplugged
// or rearranged. A window left there could not be seen or moved by anybody.
#pragma once
#include <optional>
#include <vector>

#include "app/desktop.h"

// The work areas of the monitors present (the screen less the taskbar), the primary first:
// EnumDisplayMonitors and GetMonitorInfoW on Windows; on the host one area of ui::ScreenWidth by
// ui::ScreenHeight unless a test set its own.
std::vector<DesktopRect> MonitorWorkAreas();
// Only for tests; nullopt puts the system's areas back.
void SetMonitorWorkAreasForTest(std::optional<std::vector<DesktopRect>> areas);
// The system's own list, for MonitorWorkAreas (screen_areas_win.cpp, screen_areas_host.cpp).
std::vector<DesktopRect> SystemWorkAreas();

// The height of the strip along a window's top that holds its title bar, and how much of that
// strip must lie inside one work area, across and down, for a person to take hold of the window
// and drag it.
constexpr int32_t kTitleStripHeight = 30;
constexpr int32_t kTitleGripWidth = 48;
constexpr int32_t kTitleGripHeight = 8;

// The top-left corner the window (its outer rectangle at the kept position) gets: unchanged when
// its title bar can be taken hold of on one of the work areas, however much of the rest is off
// the screens; otherwise moved by as little as it takes to lie wholly within the work area
// nearest to it (the first, the primary, among equally near ones; its top-left corner within the
// area when the window is larger than the area). No areas: unchanged.
DesktopPoint PlaceOnPresentScreen(const DesktopRect& window, const std::vector<DesktopRect>& areas);
