// The display scale: how much larger than the application's own pixels its grid appears on the
// screen, read from the grid window's DPI when the settings ask for it ("auto").
#pragma once
#include <optional>

#include "app/desktop.h"
#include "app/settings.h"

// The stretch the system applies to a window, in the screen's physical pixels (Pelkan is
// per-monitor aware, so it sees every window that way): an unaware window is drawn at 96 DPI and
// stretched to its monitor's DPI, a system-aware one is drawn at the system DPI (its window DPI)
// and stretched to its monitor's, a per-monitor-aware one draws at its monitor's DPI itself and is
// not stretched. 1 when the DPI is unknown.
double DisplayStretch(const std::optional<WindowDpi>& dpi);

// The settings to sample and click the grid with on the screen: as stored when the scale is a
// number; with the scale set to the stretch of the grid's top-level window (GA_ROOT) when it is
// automatic.
CaptureSettings SettingsForGrid(Desktop& desktop, Wnd grid, const CaptureSettings& stored);
CaptureSettings SettingsForGrid(const std::optional<WindowDpi>& dpi, const CaptureSettings& stored);

// The settings to sample a copy of the grid window's own pixels with, from the screen's: the
// program draws that copy at its own DPI, unstretched, so the copy's scale is the screen's
// without the stretch (for an automatic scale, 1).
CaptureSettings SettingsForWindowCopy(const std::optional<WindowDpi>& dpi,
                                      const CaptureSettings& screen);
