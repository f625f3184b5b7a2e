// The automatic scale: the stretch the system gives another program's window, read from the
// window's awareness and DPI and its monitor's DPI, and a tick that samples a stretched grid with
// it.
#include "app/display_scale.h"

#include <gtest/gtest.h>

#include "app/grid_capture.h"
#include "tests/support/bridge/fake_desktop.h"
#include "tests/support/bridge/monitor_scene.h"

namespace {

using A = DpiAwareness;

TEST(DisplayScaleTest, TheStretchFollowsAwarenessWindowDpiAndMonitorDpi) {
    const struct {
        DpiAwareness awareness;
        uint32_t windowDpi;
        uint32_t monitorDpi;  // 96, 120, 144, 192: 100, 125, 150, 200 %
        double scale;
    } cases[] = {
        // Drawn at 96 DPI whatever the monitor: stretched by the monitor's scale.
        {A::Unaware, 96, 96, 1.0},
        {A::Unaware, 96, 120, 1.25},
        {A::Unaware, 96, 144, 1.5},
        {A::Unaware, 96, 192, 2.0},
        // Drawn at the system DPI: stretched only where the monitor's differs from it, shrunk on a
        // monitor below it.
        {A::SystemAware, 96, 96, 1.0},
        {A::SystemAware, 96, 144, 1.5},
        {A::SystemAware, 96, 192, 2.0},
        {A::SystemAware, 120, 120, 1.0},
        {A::SystemAware, 120, 192, 1.6},
        {A::SystemAware, 144, 144, 1.0},
        {A::SystemAware, 144, 96, 96.0 / 144},
        {A::SystemAware, 192, 120, 0.625},
        // Drawn at the monitor's DPI by the program itself: never stretched.
        {A::PerMonitorAware, 96, 96, 1.0},
        {A::PerMonitorAware, 120, 120, 1.0},
        {A::PerMonitorAware, 144, 144, 1.0},
        {A::PerMonitorAware, 192, 192, 1.0},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(::testing::Message() << "awareness " << static_cast<int>(c.awareness)
                                          << " window " << c.windowDpi << " monitor "
                                          << c.monitorDpi);
        FakeDesktop desktop;
        const Wnd top = desktop.AddWindow(kNoWnd, L"Top", L"", {0, 0, 800, 600});
        const Wnd grid = desktop.AddWindow(top, L"Grid", L"", {10, 10, 700, 500});
        desktop.Get(top).awareness = c.awareness;
        desktop.Get(top).dpi = c.windowDpi;
        desktop.monitorDpi = c.monitorDpi;
        EXPECT_DOUBLE_EQ(DisplayStretch(desktop.GetWindowDpi(grid)), c.scale);
        CaptureSettings stored;  // auto
        stored.Scale = 3.0;
        EXPECT_DOUBLE_EQ(SettingsForGrid(desktop, grid, stored).Scale, c.scale);
        stored.AutoScale = false;  // a number stays in force
        EXPECT_DOUBLE_EQ(SettingsForGrid(desktop, grid, stored).Scale, 3.0);
    }
}

// Windows stretches a top-level window, children and all, by the DPI of the monitor that holds
// most of the top-level window. A grid near its frame's edge that lies mostly on the other
// monitor is stretched as its frame is, so the scale is read from the frame (GA_ROOT).
TEST(DisplayScaleTest, TheScaleIsTheTopLevelWindowsOnTwoMonitors) {
    const struct {
        const char* what;
        A awareness;
        uint32_t leftDpi, rightDpi;
        double scale;
    } cases[] = {{"unaware, frame at 100 %, grid over the 150 % monitor", A::Unaware, 96, 144, 1.0},
                 {"unaware, frame at 150 %, grid over the 100 % monitor", A::Unaware, 144, 96, 1.5},
                 {"system aware at 96, frame at 125 %", A::SystemAware, 120, 192, 1.25}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        FakeDesktop desktop(3200, 1000);
        desktop.monitors = {{{0, 0, 1600, 1000}, c.leftDpi}, {{1600, 0, 3200, 1000}, c.rightDpi}};
        // The frame mostly on the left monitor, its grid mostly on the right one.
        const Wnd top = desktop.AddWindow(kNoWnd, L"Top", L"", {100, 0, 2000, 900});
        const Wnd grid = desktop.AddWindow(top, L"Grid", L"", {1500, 100, 1990, 800});
        desktop.Get(top).awareness = c.awareness;
        desktop.Get(top).dpi = 96;
        CaptureSettings stored;  // auto
        EXPECT_DOUBLE_EQ(SettingsForGrid(desktop, grid, stored).Scale, c.scale);
    }
}

TEST(DisplayScaleTest, AWindowOrASystemThatCannotTellGivesOne) {
    FakeDesktop desktop;
    const Wnd top = desktop.AddWindow(kNoWnd, L"Top", L"", {0, 0, 800, 600});
    desktop.Get(top).awareness = A::Unaware;
    desktop.monitorDpi = 144;
    EXPECT_DOUBLE_EQ(DisplayStretch(desktop.GetWindowDpi(top)), 1.5);
    EXPECT_DOUBLE_EQ(DisplayStretch(desktop.GetWindowDpi(kNoWnd)), 1.0);
    desktop.dpiUnknown = true;  // a Windows before the DPI calls
    EXPECT_DOUBLE_EQ(DisplayStretch(desktop.GetWindowDpi(top)), 1.0);
    EXPECT_DOUBLE_EQ(DisplayStretch(WindowDpi{A::SystemAware, 0, 144}), 1.0);
}

// The grid of an application that is not DPI aware, on a monitor at 150 %: the system draws it
// half as large again, in the physical pixels Pelkan sees.
TEST(DisplayScaleTest, ATickSamplesAStretchedGridWithAutoAndWithTheRightNumberOnly) {
    const struct {
        const char* name;
        DpiAwareness awareness;
        uint32_t windowDpi;
        double drawnAt;  // what the grid appears at on the screen
        CaptureSettings settings;
        bool right;
    } cases[] = {
        {"auto, unaware at 150 %", A::Unaware, 96, 1.5, CaptureSettings{}, true},
        {"auto, system aware at 96 DPI on 150 %", A::SystemAware, 96, 1.5, CaptureSettings{},
         true},
        {"auto, per-monitor aware", A::PerMonitorAware, 144, 1.0, CaptureSettings{}, true},
        {"the number 1.5", A::Unaware, 96, 1.5, {.Scale = 1.5, .AutoScale = false}, true},
        {"the number 1 typed before", A::Unaware, 96, 1.5, {.Scale = 1.0, .AutoScale = false},
         false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        FakeDesktop desktop;
        MonitorScene scene{desktop, c.drawnAt};
        desktop.monitorDpi = 144;
        desktop.Get(scene.frame).awareness = c.awareness;
        desktop.Get(scene.frame).dpi = c.windowDpi;
        for (size_t i = 0; i < kBitCount; ++i) scene.states[i] = (i * 7 % 3 == 0) ? 1 : 0;
        scene.Paint();
        FakeView view;
        GridCapture store;
        store.lastDeviceName = store.sampledDeviceName = L"X000";
        // A scale that does not match the grid's reads no frame: nothing is sampled.
        if (c.right) {
            ASSERT_EQ(CaptureTick(desktop, view, c.settings, store), TickResult::Sampled);
            EXPECT_EQ(store.bitStates, scene.states);
        } else {
            ASSERT_EQ(CaptureTick(desktop, view, c.settings, store), TickResult::FrameNotGrid);
            EXPECT_EQ(store.bitStates, (std::array<int8_t, kBitCount>{}));
        }
    }
}

// An application the system stretches draws the copy of its own window at its own DPI: the grid
// unstretched in the copy's top-left corner, the rest blank. Each copy is read at the geometry it
// was drawn at: the window copy (read here under another program's window, which only the window
// copy sees past) at the application's, the screen copy at the screen's.
TEST(DisplayScaleTest, EachCopyIsSampledAtTheGeometryItWasDrawnAt) {
    const DpiAwareness awarenesses[] = {A::Unaware, A::SystemAware, A::PerMonitorAware};
    const uint32_t monitorDpis[] = {96, 120, 144, 168, 192};  // 100, 125, 150, 175, 200 %
    for (const DpiAwareness awareness : awarenesses)
        for (const uint32_t monitorDpi : monitorDpis)
            for (const bool windowCopy : {true, false}) {
                SCOPED_TRACE(::testing::Message() << "awareness " << static_cast<int>(awareness)
                                                  << ", monitor " << monitorDpi << " DPI, "
                                                  << (windowCopy ? "window" : "screen") << " copy");
                // A system-aware application started at a system DPI of 96 (a log-on at 100 %);
                // a per-monitor-aware one draws at its monitor's DPI and is never stretched.
                const uint32_t windowDpi = awareness == A::PerMonitorAware ? monitorDpi : 96;
                const double stretch = awareness == A::PerMonitorAware ? 1.0 : monitorDpi / 96.0;
                FakeDesktop desktop(2400, 1400);
                MonitorScene scene{desktop, stretch};
                desktop.monitorDpi = monitorDpi;
                desktop.Get(scene.frame).awareness = awareness;
                desktop.Get(scene.frame).dpi = windowDpi;
                scene.drawsItsCopy = windowCopy;
                for (size_t i = 0; i < kBitCount; ++i) scene.states[i] = (i * 7 % 3 == 0) ? 1 : 0;
                scene.Paint();
                if (windowCopy) {
                    const Wnd cover = scene.Cover();
                    desktop.FillScreen(desktop.Get(cover).rect, kWhite);
                    desktop.SetForegroundWindow(cover);
                }
                FakeView view;
                GridCapture store;
                store.lastDeviceName = store.sampledDeviceName = L"X000";
                ASSERT_EQ(CaptureTick(desktop, view, CaptureSettings{}, store),
                          TickResult::Sampled);
                EXPECT_EQ(store.bitStates, scene.states);
                EXPECT_EQ(desktop.windowCopies, 1);
                EXPECT_EQ(desktop.screenCopies, windowCopy ? 0 : 1);
                // The clicks of the automation stay on the screen's geometry.
                EXPECT_EQ(store.frame.captX, scene.GridCorner().x);
            }
}

}  // namespace
