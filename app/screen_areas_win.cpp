// The monitors' work areas from the system.
#include <windows.h>

#include "app/screen_placement.h"

namespace {
// Enumeration callback: adds each monitor's work area to the vector passed through LPARAM,
// inserting the primary at the front. A monitor whose info cannot be read is skipped. Returning
// TRUE keeps the enumeration going.
BOOL CALLBACK AddWorkArea(HMONITOR monitor, HDC, LPRECT, LPARAM list) {
    MONITORINFO info{};
    info.cbSize = sizeof info;
    if (!GetMonitorInfoW(monitor, &info)) return TRUE;
    auto& areas = *reinterpret_cast<std::vector<DesktopRect>*>(list);
    const DesktopRect area{info.rcWork.left, info.rcWork.top, info.rcWork.right,
                           info.rcWork.bottom};
    if (info.dwFlags & MONITORINFOF_PRIMARY)
        areas.insert(areas.begin(), area);
    else
        areas.push_back(area);
    return TRUE;
}
}  // namespace

std::vector<DesktopRect> SystemWorkAreas() {
    std::vector<DesktopRect> areas;
    EnumDisplayMonitors(nullptr, nullptr, AddWorkArea, reinterpret_cast<LPARAM>(&areas));
    return areas;
}
