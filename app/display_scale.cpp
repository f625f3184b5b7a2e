#include "app/display_scale.h"

double DisplayStretch(const std::optional<WindowDpi>& dpi) {
    if (!dpi || dpi->windowDpi == 0 || dpi->monitorDpi == 0) return 1.0;
    switch (dpi->awareness) {
        case DpiAwareness::Unaware: return dpi->monitorDpi / 96.0;
        case DpiAwareness::SystemAware:
            return static_cast<double>(dpi->monitorDpi) / static_cast<double>(dpi->windowDpi);
        case DpiAwareness::PerMonitorAware: return 1.0;
    }
    return 1.0;
}

CaptureSettings SettingsForGrid(Desktop& desktop, Wnd grid, const CaptureSettings& stored) {
    if (!stored.AutoScale) return stored;
    // Windows stretches a top-level window with all its children by the DPI of the monitor that
    // holds most of the top-level window: the grid's own monitor may be another.
    return SettingsForGrid(desktop.GetWindowDpi(desktop.GetRootWindow(grid)), stored);
}

CaptureSettings SettingsForGrid(const std::optional<WindowDpi>& dpi,
                                const CaptureSettings& stored) {
    if (!stored.AutoScale) return stored;
    CaptureSettings used = stored;
    used.Scale = DisplayStretch(dpi);
    return used;
}

CaptureSettings SettingsForWindowCopy(const std::optional<WindowDpi>& dpi,
                                      const CaptureSettings& screen) {
    CaptureSettings used = screen;
    used.Scale = screen.Scale / DisplayStretch(dpi);
    return used;
}
