// The timer tick.
#include "app/grid_capture.h"

#include <algorithm>
#include <cstring>
#include <functional>

#include "app/cell_colours.h"
#include "app/device_address.h"
#include "app/display_scale.h"
#include "app/grid_frame.h"
#include "app/monitor_windows.h"

namespace {

const std::wstring kMonitorTitlePrefix = L"デバイス/バッファメモリ一括モニタ";
const std::wstring kGridClass = L"SPR32AU70_SpreadSheet";
constexpr ui::Color kMarkerColour{255, 0, 0};

int8_t Classify(const ui::Bitmap& image, int32_t x, int32_t y) {
    // A point the geometry puts outside the image has no colour: undecided.
    if (!image.Contains(x, y)) return -1;
    return CellStateOf(image.Pixel(x, y));
}

// Shows, in the changed-device and changed-state fields, a device whose decided state differs
// from the previous tick's. When several changed, every one is written in turn and the last in
// the table (the highest row and bit) is what stays shown: one field pair has room for one.
void ShowLastChange(BridgeView& view, const GridCapture& state) {
    const std::wstring firstDevice = view.FieldText(BridgeView::Field::FirstDevice);
    const bool fx = view.FxMode();
    // A first device past what a monitor shows is no view: its rows have no names to show.
    const std::optional<int32_t> base = DeviceNumberInView(firstDevice, fx, 0);
    if (!base) return;
    for (size_t i = 0; i < kBitCount; ++i) {
        int8_t now = state.bitStates[i];
        int8_t before = state.prevBitStates[i];
        if ((now != 0 && now != 1) || (before != 0 && before != 1) || now == before) continue;
        const std::wstring number = DeviceNumberText(*base + OffsetOfEntry(i, fx), fx, 3);
        view.SetFieldText(BridgeView::Field::ChangedDevice, DeviceLetter(firstDevice) + number);
        view.SetFieldText(BridgeView::Field::ChangedState, now == 1 ? L"ON" : L"OFF");
    }
}

// Whether the session had input within kPersonAtWorkMs; a system that does not say counts as yes.
bool PersonAtWork(Desktop& desktop) {
    const std::optional<uint32_t> idle = desktop.MillisecondsSinceLastInput();
    return !idle || *idle < kPersonAtWorkMs;
}

// The width × height pixels of from at (x, y), into to.
void CopyColumns(const ui::Bitmap& from, int32_t x, int32_t y, int32_t width, int32_t height,
                 ui::Bitmap& to) {
    to.SetSize(width, height);
    for (int32_t row = 0; row < height; ++row)
        std::memcpy(to.ScanLine(row), from.ScanLine(y + row) + 3 * x,
                    static_cast<size_t>(width) * 3);
}

// Samples a copy of the grid that passed the frame check into state.bitStates where onTop says
// the grid shows (column v, row r); every other point is marked stale and keeps its state when
// that state was read for the same first device, and is undecided when the states are another
// device's. Draws a marker on each point read, shows the copy, and shows the last change.
TickResult SampleFrame(BridgeView& view, const CaptureSettings& settings, const CaptureFrame& f,
                       GridCapture& state, const std::wstring& device,
                       const std::function<bool(int32_t v, int32_t r)>& onTop) {
    using Field = BridgeView::Field;
    auto& bitStates = state.bitStates;
    ui::Bitmap& image = state.image;
    state.staleBits.fill(false);
    // The states held so far are another first device's: none of them is kept under this name.
    const bool newDevice = device != state.sampledDeviceName;
    if (newDevice) bitStates.fill(-1);
    for (int32_t r = 0; r < 10; ++r) {
        const int32_t y = SampleY(f, settings, r);
        if (r == 0 && onTop(8, 0)) {
            // Controller detection: a 16-bit row has a blue or white ninth cell here, an 8-bit
            // row has ended. A point outside the image, or under another window, tells nothing
            // and changes nothing.
            const int32_t x = SampleX(f, settings, 8);
            if (image.Contains(x, y)) {
                const bool fx = CellStateOf(image.Pixel(x, y)) == -1;
                if (fx != view.FxMode()) view.SetFxMode(fx);
            }
        }
        const int32_t last = view.FxMode() ? 7 : 15;
        for (int32_t v = 0; v <= last; ++v) {
            const size_t entry = static_cast<size_t>(r * 16 + last - v);
            if (!onTop(v, r)) {
                state.staleBits[entry] = true;
                continue;
            }
            const int32_t x = SampleX(f, settings, v);
            bitStates[entry] = Classify(image, x, y);
            image.FillEllipse(x - 2, y - 2, x + 2, y + 2, kMarkerColour);
        }
    }
    view.ShowImage(image);

    // A new first device shows other devices: nothing has changed yet, and the change display
    // compares the next tick with OFF everywhere, so that it reports the devices that are ON as
    // changes. The states themselves are what this tick read. Otherwise the last change is shown
    // and this tick's states are the next tick's comparison.
    if (newDevice) {
        view.SetFieldText(Field::ChangedDevice, L"");
        view.SetFieldText(Field::ChangedState, L"");
        state.prevBitStates.fill(0);
    } else {
        ShowLastChange(view, state);
        std::copy(bitStates.begin(), bitStates.end(), state.prevBitStates.begin());
    }
    state.sampledDeviceName = device;
    const bool partly =
        std::find(state.staleBits.begin(), state.staleBits.end(), true) != state.staleBits.end();
    return partly ? TickResult::SampledPartly : TickResult::Sampled;
}

// Every sample point the frame check reads: rows -1 (the header) to 9, columns 0 to 16 (one past
// the last).
constexpr auto kSamplePointsOfCheck = [] {
    std::array<std::pair<int32_t, int32_t>, 11 * 17> points{};
    size_t i = 0;
    for (int32_t r = -1; r < 10; ++r)
        for (int32_t v = 0; v <= 16; ++v) points[i++] = {v, r};
    return points;
}();

// Whether the screen copy and the window copy tell a cell's state differently at any of the 160
// sample points where both tell one: at(v, r) gives the point in each.
bool CopiesDisagree(
    const ui::Bitmap& screen, const ui::Bitmap& copy,
    const std::function<std::pair<DesktopPoint, DesktopPoint>(int32_t, int32_t)>& at) {
    for (int32_t r = 0; r < 10; ++r)
        for (int32_t v = 0; v < 16; ++v) {
            const auto [s, c] = at(v, r);
            const int8_t onScreen = Classify(screen, s.x, s.y);
            const int8_t inCopy = Classify(copy, c.x, c.y);
            if (onScreen != -1 && inCopy != -1 && onScreen != inCopy) return true;
        }
    return false;
}

}  // namespace

TickResult CaptureTick(Desktop& desktop, BridgeView& view, const CaptureSettings& stored,
                       GridCapture& state) {
    using Field = BridgeView::Field;

    // A locked, disconnected or switched-away session shows no desktop: a copy would be black and
    // input would reach nothing, so nothing is copied, typed or asked until it comes back.
    if (!desktop.SessionShowsDesktop()) return TickResult::SessionLocked;

    // The application's frame window; a hidden or minimised one has no grid on the screen.
    state.frameWnd = FindFrameWindow(desktop);
    if (!desktop.IsWindowVisible(state.frameWnd) || desktop.IsIconic(state.frameWnd))
        return TickResult::FrameMissing;

    // The monitor window; the one found last is kept when none is found now.
    Wnd monitorNow = kNoWnd;
    desktop.EnumChildWindows(state.frameWnd, [&](Wnd child) {
        std::wstring title = desktop.GetWindowTitle(child, 255);
        if (title.empty() || !title.starts_with(kMonitorTitlePrefix)) return true;
        monitorNow = child;
        return false;
    });
    if (monitorNow != kNoWnd) state.monitorWnd = monitorNow;

    // The first-device field, by its place in the monitor's window tree: first child of the fourth
    // child of the first child.
    Wnd w = desktop.GetFirstChild(desktop.GetFirstChild(state.monitorWnd));
    for (int i = 0; i < 3; ++i) w = desktop.GetNextSibling(w);
    state.deviceFieldWnd = desktop.GetFirstChild(w);

    // The first device. A field that does not answer ends the tick: nothing else is asked
    // of a monitor that hangs, and the last samples stay for READ. An empty field is set to X000,
    // but only a real field: with the monitor closed an Enter would go to whatever window has
    // the keyboard focus. The Enter is posted to the field itself, which needs no foreground and
    // leaves whatever a person is doing alone; only when the field's program refuses the post is
    // the key typed, and then only while nobody is at work. When the Enter cannot be given the
    // field is left empty as it was found, and an application that runs above this program is
    // sent neither.
    std::optional<std::wstring> read = GetWndText(desktop, state.deviceFieldWnd);
    if (!read) return TickResult::MonitorNotAnswering;
    std::wstring device = *read;
    view.SetFieldText(Field::FirstDevice, device);
    if (device.empty() && desktop.IsWindow(state.deviceFieldWnd) && !state.applicationElevated) {
        if (!SetWndText(desktop, state.deviceFieldWnd, L"X000"))
            return TickResult::MonitorNotAnswering;
        const bool entered =
            desktop.PostKey(state.deviceFieldWnd, vk::Return) ||
            (!PersonAtWork(desktop) && PressKey(desktop, state.deviceFieldWnd, vk::Return));
        if (!entered && !SetWndText(desktop, state.deviceFieldWnd, L""))
            return TickResult::MonitorNotAnswering;
        read = GetWndText(desktop, state.deviceFieldWnd);
        if (!read) return TickResult::MonitorNotAnswering;
        device = *read;
        view.SetFieldText(Field::FirstDevice, device);
    }

    // The toggle target and the requested first device start at the monitor's first device, and
    // follow it whenever it changes, so that the step buttons start from what the grid shows.
    if (view.FieldText(Field::ToggleTarget).empty()) view.SetFieldText(Field::ToggleTarget, device);
    if (view.FieldText(Field::RequestedFirst).empty())
        view.SetFieldText(Field::RequestedFirst, device);
    state.deviceChanged = device != state.lastDeviceName;
    if (state.deviceChanged) {
        state.lastDeviceName = device;
        view.SetFieldText(Field::ToggleTarget, device);
        view.SetFieldText(Field::RequestedFirst, device);
    }

    // The grid: the monitor's own, so that another spreadsheet of the application ahead of it
    // (a label list, a second view) is never sampled or clicked; the frame's first only when no
    // monitor was found now or it holds none. The one found last is kept when none is found.
    // The monitor's grid found before is taken again while it is still inside the monitor: a
    // window keeps its class for life, and the search asks each of the monitor's children for
    // its class, a call into the application apiece (under Wine the dearest part of a tick).
    const auto findGrid = [&](Wnd parent) {
        if (parent == monitorNow && state.gridWnd != kNoWnd &&
            desktop.IsDescendant(parent, state.gridWnd))
            return state.gridWnd;
        Wnd grid = kNoWnd;
        desktop.EnumChildWindows(parent, [&](Wnd child) {
            if (GetWndClass(desktop, child) != kGridClass) return true;
            grid = child;
            return false;
        });
        return grid;
    };
    Wnd grid = monitorNow != kNoWnd ? findGrid(monitorNow) : kNoWnd;
    if (grid == kNoWnd) grid = findGrid(state.frameWnd);
    if (grid != kNoWnd) state.gridWnd = grid;

    // The capture frame, from the grid's window rectangle and the capture settings at the grid
    // window's display scale when that is automatic. A grid that is gone has nothing to read.
    const std::optional<WindowDpi> dpi = desktop.GetWindowDpi(desktop.GetRootWindow(state.gridWnd));
    const CaptureSettings settings = SettingsForGrid(dpi, stored);
    DesktopRect rect{};
    if (!desktop.GetWindowRect(state.gridWnd, rect)) return TickResult::GridCovered;
    state.frame = ComputeCaptureFrame(rect, settings);
    const CaptureFrame& f = state.frame;

    // An empty frame captures and samples nothing; one that reaches past the grid window is laid
    // out larger than the grid is drawn.
    ui::Bitmap& image = state.image;
    const int32_t width = CaptureWidth(f);
    const int32_t height = CaptureHeight(f);
    if (width <= 0 || height <= 0) return TickResult::NothingCaptured;
    if (!FrameInsideGrid(f, rect)) return TickResult::FrameNotGrid;
    const auto sampleX = [&](int32_t v) { return SampleX(f, settings, v); };
    const auto sampleY = [&](int32_t r) { return SampleY(f, settings, r); };

    // What may lie over the grid: the application's own windows (a palette, an in-place editor)
    // show in a copy of the grid window as on the screen; other programs' windows only on the
    // screen. A point of the grid inside shownIn and inside none of these shows the grid.
    const std::optional<WindowOverlaps> overlaps = desktop.WindowsOver(state.gridWnd);
    const auto inside = [](const DesktopRect& r, DesktopPoint p) {
        return p.x >= r.left && p.x < r.right && p.y >= r.top && p.y < r.bottom;
    };
    const auto underOwnWindow = [&](DesktopPoint p) {
        if (!overlaps) return false;
        if (!inside(overlaps->shownIn, p)) return true;
        const auto own =
            overlaps->over.begin() + static_cast<std::ptrdiff_t>(overlaps->inOwnWindow);
        return std::any_of(overlaps->over.begin(), own,
                           [&](const DesktopRect& r) { return inside(r, p); });
    };
    const auto mayBeHidden = [&](DesktopPoint p) {
        if (!overlaps || !inside(overlaps->shownIn, p)) return true;
        return std::any_of(overlaps->over.begin(), overlaps->over.end(),
                           [&](const DesktopRect& r) { return inside(r, p); });
    };

    // The grid window's own pixels: they are there whether or not another program's window lies
    // over the grid, and need no foreground. Used only when they look like the grid (a window
    // that draws nothing into the copy leaves it black); after a copy that does not, the window
    // is left alone for a while (a new grid window is asked at once).
    if (grid != kNoWnd && grid != state.windowCopyOf) {
        state.windowCopyPause = 0;
        state.windowCopyCheckIn = 0;
    }
    if (grid != kNoWnd) state.windowCopyOf = grid;
    if (state.windowCopyPause > 0) {
        --state.windowCopyPause;
    } else {
        // The application draws the copy at its own DPI: a window the system stretches on the
        // screen is unstretched in its copy, from the copy's top-left corner, with the rest
        // blank. The copy is sampled at that geometry, never the screen's.
        const double stretch = DisplayStretch(dpi);
        const CaptureSettings copySettings = SettingsForWindowCopy(dpi, settings);
        const int32_t windowWidth = rect.right - rect.left;
        const int32_t windowHeight = rect.bottom - rect.top;
        const DesktopRect drawn{
            0, 0, std::min(windowWidth, static_cast<int32_t>(windowWidth / stretch)),
            std::min(windowHeight, static_cast<int32_t>(windowHeight / stretch))};
        const CaptureFrame cf = ComputeCaptureFrame(drawn, copySettings);
        const int32_t copyWidth = CaptureWidth(cf);
        const int32_t copyHeight = CaptureHeight(cf);
        // Where a sample point of the copy shows on the screen, and whether the application's
        // own windows leave the grid to show there.
        const auto copyX = [&](int32_t v) { return cf.captX + SampleX(cf, copySettings, v); };
        const auto copyY = [&](int32_t r) { return cf.captY + SampleY(cf, copySettings, r); };
        const auto shownInCopy = [&](int32_t v, int32_t r) {
            return !underOwnWindow({rect.left + static_cast<int32_t>(copyX(v) * stretch),
                                    rect.top + static_cast<int32_t>(copyY(r) * stretch)});
        };
        ui::Bitmap& copy = state.windowCopy;
        copy.SetSize(windowWidth, windowHeight);
        const auto copyPixel = [&](int32_t v, int32_t r) -> std::optional<ui::Color> {
            const int32_t x = copyX(v);
            const int32_t y = copyY(r);
            if (!copy.Contains(x, y) || !shownInCopy(v, r)) return std::nullopt;
            return copy.Pixel(x, y);
        };
        if (copyWidth > 0 && copyHeight > 0 && FrameInsideGrid(cf, drawn) &&
            desktop.CaptureWindow(state.gridWnd, copy) && LooksLikeGrid(copyPixel)) {
            // Now and then, where the grid shows whole on the screen, the two copies are
            // compared: a window copy that tells another state than the screen is not trusted,
            // and the screen is read instead for a while.
            if (state.windowCopyCheckIn > 0) {
                --state.windowCopyCheckIn;
            } else if (std::none_of(kSamplePointsOfCheck.begin(), kSamplePointsOfCheck.end(),
                                    [&](const std::pair<int32_t, int32_t>& vr) {
                                        const std::optional<DesktopPoint> p =
                                            ScreenSamplePoint(f, settings, vr.first, vr.second);
                                        return !p || mayBeHidden(*p);
                                    })) {
                state.windowCopyCheckIn = kWindowCopyCheckTicks;
                ui::Bitmap& screen = state.screenCopy;
                if (CaptureScreen(desktop, f.captX, f.captY, width, height, screen) &&
                    CopiesDisagree(screen, copy, [&](int32_t v, int32_t r) {
                        return std::pair{DesktopPoint{sampleX(v), sampleY(r)},
                                         DesktopPoint{copyX(v), copyY(r)}};
                    })) {
                    state.windowCopyPause = kWindowCopyDisagreedTicks;
                    state.windowCopyCheckIn = 0;
                    return TickResult::CopiesDisagree;
                }
            }
            CopyColumns(copy, cf.captX, cf.captY, copyWidth, copyHeight, image);
            return SampleFrame(view, copySettings, cf, state, device, shownInCopy);
        }
        state.windowCopyPause = kWindowCopyRetryTicks;
    }

    // The screen, then, read only where the grid shows. The tick never asks for the foreground:
    // a window over the grid is a person's to keep (one request, granted, would put the
    // application over what they read, and their next key into it), and a grid partly covered
    // is read where it shows.

    // Which sample points show the grid: where another window lies over it, the screen shows
    // that window, which is never read as the grid. Rows -1 (the header) to 9, columns 0 to 16
    // (one past the last), as the frame check reads them.
    // Only a point that another window may hide is hit-tested.
    std::array<std::array<bool, 17>, 11> onTop{};
    bool anyCell = false;
    for (int32_t r = -1; r < 10; ++r)
        for (int32_t v = 0; v <= 16; ++v) {
            const std::optional<DesktopPoint> p = ScreenSamplePoint(f, settings, v, r);
            const bool top =
                p && (!mayBeHidden(*p) || desktop.WindowFromPoint(*p) == state.gridWnd);
            onTop[static_cast<size_t>(r + 1)][static_cast<size_t>(v)] = top;
            anyCell |= top && r >= 0 && v < 16;
        }
    const auto isOnTop = [&](int32_t v, int32_t r) {
        return onTop[static_cast<size_t>(r + 1)][static_cast<size_t>(v)];
    };
    if (!anyCell) return TickResult::GridCovered;
    // One copy reaches the frame check's point right of the last column as well: a copy of its
    // own would cost a second screen read (and, the copy's memory sized for one pixel, a new
    // section for each) every tick.
    ui::Bitmap& screen = state.screenCopy;
    const int32_t screenWidth = std::max(width, sampleX(16) + 1);
    if (!CaptureScreen(desktop, f.captX, f.captY, screenWidth, height, screen))
        return TickResult::NothingCaptured;
    const bool looksLikeGrid = LooksLikeGrid([&](int32_t v, int32_t r) -> std::optional<ui::Color> {
        if (!isOnTop(v, r)) return std::nullopt;
        const int32_t x = sampleX(v);
        const int32_t y = sampleY(r);
        if (!screen.Contains(x, y)) return std::nullopt;
        return screen.Pixel(x, y);
    });
    if (!looksLikeGrid) return TickResult::FrameNotGrid;
    CopyColumns(screen, 0, 0, width, height, image);
    return SampleFrame(view, settings, f, state, device, isOnTop);
}
