// The timer tick on the fake desktop: window search, sampling, the controller switch, the
// last-changed display and the first-device tracking.
#include "app/grid_capture.h"

#include <gtest/gtest.h>

#include <algorithm>

#include "tests/support/bridge/monitor_scene.h"

namespace {

using Field = BridgeView::Field;
using Kind = DesktopEvent::Kind;

struct TickFixture : ::testing::Test {
    FakeDesktop desktop;
    MonitorScene scene{desktop};
    FakeView view;
    CaptureSettings settings;
    GridCapture store;

    [[nodiscard]] TickResult Tick() { return CaptureTick(desktop, view, settings, store); }
    std::vector<DesktopEvent> EventsOf(Kind kind) const {
        std::vector<DesktopEvent> out;
        for (const auto& e : desktop.events)
            if (e.kind == kind) out.push_back(e);
        return out;
    }
};

TEST_F(TickFixture, SamplesEveryCellWithTheLeftmostColumnAsTheHighestBit) {
    for (size_t i = 0; i < kBitCount; ++i) scene.states[i] = (i * 7 % 3 == 0) ? 1 : 0;
    scene.states[5 * 16 + 3] = -1;
    scene.Paint();
    store.lastDeviceName = L"X000";  // no change of first device: the samples stay
    ASSERT_EQ(Tick(), TickResult::Sampled);
    EXPECT_EQ(store.bitStates, scene.states);
    EXPECT_EQ(store.prevBitStates, scene.states);
    EXPECT_FALSE(view.fx);
    EXPECT_EQ(view.checkBoxClicks, 0);
    EXPECT_EQ(store.frame.captX, 343);
    EXPECT_EQ(store.frame.captY, 150);
    EXPECT_EQ(view.FieldText(Field::FirstDevice), L"X000");
}

TEST_F(TickFixture, ImageHoldsTheGridWithARedMarkerOnEverySamplePoint) {
    scene.states[0] = 1;
    scene.Paint();
    ASSERT_EQ(Tick(), TickResult::Sampled);
    ASSERT_EQ(view.imagesShown, 1);
    ASSERT_EQ(view.image.Width(), 504);
    ASSERT_EQ(view.image.Height(), 372);
    const ui::Color red{255, 0, 0};
    // Marker at column 15 (bit 0) of row 0: x 480, y 39; the 4 x 4 box without its corners.
    EXPECT_EQ(view.image.Pixel(480, 39), red);
    EXPECT_EQ(view.image.Pixel(478, 39), red);
    EXPECT_EQ(view.image.Pixel(481, 39), red);
    EXPECT_EQ(view.image.Pixel(479, 37), red);
    EXPECT_NE(view.image.Pixel(478, 37), red);    // a corner of the box
    EXPECT_EQ(view.image.Pixel(483, 39), kBlue);  // beyond the box
    EXPECT_EQ(view.image.Pixel(490, 45), kBlue);  // the cell itself is copied
    EXPECT_EQ(view.image.Pixel(20, 50), kWhite);
}

TEST_F(TickFixture, ControllerPixelSwitchesFxModeAndEightBitRowsKeepTheirUpperEntries) {
    // A 16-bit sample with bit 7 ON: the blue ninth cell keeps FX mode off.
    for (size_t r = 0; r < 10; ++r) scene.states[r * 16 + 7] = 1;
    for (size_t r = 0; r < 10; ++r) scene.states[r * 16 + 12] = 1;
    scene.Paint();
    store.lastDeviceName = L"X000";
    ASSERT_EQ(Tick(), TickResult::Sampled);
    EXPECT_FALSE(view.fx);
    EXPECT_EQ(store.bitStates[12], 1);

    // The monitor switches to 8-bit rows: FX mode on, ShowFxCaptions once, entries 8 to 15 kept.
    scene.fx = true;
    scene.states = {};
    scene.states[16 + 2] = 1;
    scene.Paint();
    ASSERT_EQ(Tick(), TickResult::Sampled);
    EXPECT_TRUE(view.fx);
    EXPECT_EQ(view.checkBoxClicks, 1);
    for (size_t r = 0; r < 10; ++r) {
        EXPECT_EQ(store.bitStates[r * 16 + 12], 1) << "row " << r;
        EXPECT_EQ(store.bitStates[r * 16 + 7], 0) << "row " << r;
    }
    EXPECT_EQ(store.bitStates[16 + 2], 1);

    // Still FX: no further click.
    ASSERT_EQ(Tick(), TickResult::Sampled);
    EXPECT_EQ(view.checkBoxClicks, 1);

    // Back to 16 bits with a white ninth cell.
    scene.fx = false;
    scene.states = {};
    scene.Paint();
    ASSERT_EQ(Tick(), TickResult::Sampled);
    EXPECT_FALSE(view.fx);
    EXPECT_EQ(view.checkBoxClicks, 2);
}

// The controller detection and the samples read a colour alike: the ninth cell of the first row
// keeps a 16-bit row exactly when the tick reads it as ON or OFF, and then as that state; any
// other colour is no cell of a 16-bit row and turns FX mode on.
TEST(CellColourTest, TheControllerDetectionAndTheSamplesReadEveryColourAlike) {
    const struct {
        const char* name;
        ui::Color colour;
        int8_t state;
    } cases[] = {
        {"ON", kOnColour, 1},
        {"OFF", kOffColour, 0},
        {"a selected cell", kSelected, -1},
        {"grid line grey", kGrey, -1},
        {"black", {0, 0, 0}, -1},
        {"nearly blue", {0, 0, 254}, -1},
        {"nearly white", {255, 254, 255}, -1},
        {"the marker's red", {255, 0, 0}, -1},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(CellStateOf(c.colour), c.state);

        FakeDesktop desktop;
        MonitorScene scene{desktop};
        scene.states.fill(1);
        scene.Paint();
        const DesktopPoint ninth = scene.CellPoint(0, 8);
        desktop.FillScreen({ninth.x - 3, ninth.y - 3, ninth.x + 3, ninth.y + 3}, c.colour);
        FakeView view;
        GridCapture store;
        store.lastDeviceName = L"X000";
        ASSERT_EQ(CaptureTick(desktop, view, CaptureSettings{}, store), TickResult::Sampled);
        EXPECT_EQ(view.fx, c.state == -1);
        // In a 16-bit row the ninth cell from the left is bit 7; in FX mode it is sampled as no
        // bit at all, while the eight cells left of it are.
        if (view.fx) {
            for (size_t bit = 0; bit < 8; ++bit) EXPECT_EQ(store.bitStates[bit], 1) << bit;
        } else {
            EXPECT_EQ(store.bitStates[7], c.state);
        }
    }
}

TEST_F(TickFixture, DisplayShowsTheChangedEntryWithTheHighestIndex) {
    struct Case {
        bool fx;
        std::wstring first;
        std::vector<std::pair<size_t, int8_t>> before, after;
        std::wstring device, state;
    };
    const Case cases[] = {
        // Two bits turn ON in one tick: the higher index wins.
        {false, L"X000", {}, {{3, 1}, {16 * 2 + 10, 1}}, L"X02A", L"ON"},
        {false, L"Y1F0", {{5, 1}}, {{5, 0}}, L"Y1F5", L"OFF"},
        // Undecided to ON is no change; OFF to ON is.
        {false, L"X000", {{9, -1}}, {{9, 1}}, L"", L""},
        {false, L"X000", {{9, -1}, {4, 0}}, {{9, 1}, {4, 1}}, L"X004", L"ON"},
        {true, L"X020", {}, {{16 * 3 + 6, 1}}, L"X056", L"ON"},
        // A first device that is not a number counts from 0.
        {true, L"Xzz", {}, {{16 + 1, 1}}, L"X011", L"ON"},
        // The last rows of the last first device a monitor shows are named past it; a first
        // device beyond it is no view, and no change is named (its numbers would overflow).
        {false, L"XFFFFF0", {}, {{16 * 9 + 15, 1}}, L"X100008F", L"ON"},
        {false, L"X7FFFFFFF", {}, {{16 * 9 + 15, 1}}, L"", L""},
        {true, L"X17777777777", {}, {{16 * 9 + 7, 1}}, L"", L""},
        {false, L"X" + std::wstring(30, L'0') + L"10", {}, {{1, 1}}, L"", L""},
    };
    for (const Case& c : cases) {
        FakeDesktop d;
        MonitorScene s(d);
        FakeView v;
        GridCapture st;
        d.SendSetText(s.field, c.first);
        s.fx = c.fx;
        v.fx = c.fx;
        for (auto [i, x] : c.before) s.states[i] = x;
        s.Paint();
        ASSERT_EQ(CaptureTick(d, v, settings, st), TickResult::Sampled);  // new first device
        ASSERT_EQ(CaptureTick(d, v, settings, st), TickResult::Sampled);  // fresh baseline
        v.texts[Field::ChangedDevice] = v.texts[Field::ChangedState] = L"";
        for (auto [i, x] : c.after) s.states[i] = x;
        s.Paint();
        ASSERT_EQ(CaptureTick(d, v, settings, st), TickResult::Sampled);
        EXPECT_EQ(v.FieldText(Field::ChangedDevice), c.device) << "first " << c.first;
        EXPECT_EQ(v.FieldText(Field::ChangedState), c.state) << "first " << c.first;
    }
}

TEST_F(TickFixture, NewFirstDeviceClearsTheTablesAndTheNextTickShowsTheHighestOn) {
    scene.states[2] = 1;
    scene.states[40] = 1;
    scene.Paint();
    view.texts[Field::ChangedDevice] = L"old";
    view.texts[Field::ToggleTarget] = L"X123";

    // The first tick sees X000 for the first time.
    ASSERT_EQ(Tick(), TickResult::Sampled);
    EXPECT_TRUE(store.deviceChanged);
    EXPECT_EQ(view.FieldText(Field::ToggleTarget), L"X000");
    EXPECT_EQ(view.FieldText(Field::RequestedFirst), L"X000");
    EXPECT_EQ(view.FieldText(Field::ChangedDevice), L"");
    EXPECT_EQ(store.bitStates, (std::array<int8_t, kBitCount>{}));
    EXPECT_EQ(store.prevBitStates, (std::array<int8_t, kBitCount>{}));

    ASSERT_EQ(Tick(), TickResult::Sampled);
    EXPECT_FALSE(store.deviceChanged);
    EXPECT_EQ(view.FieldText(Field::ChangedDevice), L"X028");
    EXPECT_EQ(view.FieldText(Field::ChangedState), L"ON");
}

TEST_F(TickFixture, AChangeSeenByATickThatEndsAtTheGridCheckNeverClearsTheTables) {
    scene.states[1] = 1;
    scene.Paint();
    store.lastDeviceName = L"X000";
    ASSERT_EQ(Tick(), TickResult::Sampled);
    ASSERT_EQ(store.bitStates[1], 1);

    desktop.SendSetText(scene.field, L"X100");
    Wnd cover = scene.Cover();
    desktop.refuseForeground = true;
    ASSERT_EQ(Tick(), TickResult::GridCovered);
    EXPECT_TRUE(store.deviceChanged);
    EXPECT_EQ(view.FieldText(Field::FirstDevice), L"X100");
    EXPECT_EQ(view.FieldText(Field::RequestedFirst), L"X100");
    EXPECT_EQ(store.bitStates[1], 1);

    desktop.DestroyWindow(cover);
    ASSERT_EQ(Tick(), TickResult::Sampled);
    EXPECT_FALSE(store.deviceChanged);
    EXPECT_EQ(store.bitStates[1], 1);
}

TEST_F(TickFixture, FrameMissingHiddenOrMinimisedEndsTheTickAtOnce) {
    scene.states[0] = 1;
    scene.Paint();
    struct Case {
        const char* name;
        std::function<void()> arrange;
    };
    const Case cases[] = {
        {"hidden",
         [&] {
             desktop.Get(scene.frame).visible = false;
             desktop.Get(scene.frame).iconic = false;
         }},
        {"minimised",
         [&] {
             desktop.Get(scene.frame).visible = true;
             desktop.Get(scene.frame).iconic = true;
         }},
        {"missing", [&] { desktop.DestroyWindow(scene.frame); }},
    };
    for (const Case& c : cases) {
        c.arrange();
        desktop.events.clear();
        EXPECT_EQ(Tick(), TickResult::FrameMissing) << c.name;
        EXPECT_TRUE(desktop.events.empty()) << c.name;
        EXPECT_EQ(view.FieldText(Field::FirstDevice), L"") << c.name;
        EXPECT_EQ(view.imagesShown, 0) << c.name;
        EXPECT_EQ(store.bitStates[0], 0) << c.name;
    }
}

// Requests for the foreground of either kind, the plain one and the one that shares input.
size_t ForegroundRequests(const FakeDesktop& desktop) {
    return static_cast<size_t>(std::count_if(desktop.events.begin(), desktop.events.end(),
                                             [](const DesktopEvent& e) {
                                                 return e.kind == Kind::Foreground ||
                                                        e.kind == Kind::ForegroundRequest;
                                             }));
}

// A person typing in another program's window over the grid keeps the foreground however many
// ticks run: the keys they type never go to the application.
TEST_F(TickFixture, APersonWorkingOverTheGridKeepsTheForegroundTickAfterTick) {
    const Wnd cover = scene.Cover();
    desktop.SetForegroundWindow(cover);
    desktop.events.clear();
    for (int tick = 0; tick < 8; ++tick) {
        desktop.msSinceLastInput = 0;  // a key, between two ticks
        EXPECT_EQ(Tick(), TickResult::GridCovered) << tick;
        EXPECT_EQ(desktop.Foreground(), cover) << tick;
    }
    EXPECT_EQ(ForegroundRequests(desktop), 0u);
    EXPECT_TRUE(EventsOf(Kind::Sleep).empty());
}

// Over many ticks of one covering: whether the tick asks for the foreground, and how often.
TEST_F(TickFixture, ACoveredGridGetsAtMostOnePlainForegroundRequestPerCovering) {
    struct Case {
        const char* name;
        uint32_t idleMs;            // since the session's last input, at each tick
        bool minimisedInFrame;      // the monitor is minimised inside the application's frame
        bool grant;                 // the system grants the plain request (as Wine does)
        size_t requests;            // plain requests over all the ticks
        TickResult lastResult;
    };
    const Case cases[] = {
        {"nobody works, refused", kPersonAtWorkMs, false, false, 1, TickResult::GridCovered},
        {"nobody works, granted", 60000, false, true, 1, TickResult::Sampled},
        {"input just now", 0, false, false, 0, TickResult::GridCovered},
        {"input just inside the window", kPersonAtWorkMs - 1, false, true, 0,
         TickResult::GridCovered},
        {"minimised in the frame", 60000, true, true, 0, TickResult::GridCovered},
    };
    for (const Case& c : cases) {
        FakeDesktop d;
        MonitorScene sc{d};
        FakeView v;
        GridCapture st;
        const Wnd cover = sc.Cover();
        d.SetForegroundWindow(cover);
        d.grantPlainForeground = c.grant;
        d.Get(sc.monitor).iconic = c.minimisedInFrame;
        d.events.clear();
        TickResult result{};
        for (int tick = 0; tick < 5; ++tick) {
            d.msSinceLastInput = c.idleMs;
            result = CaptureTick(d, v, settings, st);
        }
        EXPECT_EQ(result, c.lastResult) << c.name;
        size_t plain = 0;
        for (const auto& e : d.events) {
            EXPECT_NE(e.kind, Kind::Foreground) << c.name << ": input shared with the front";
            if (e.kind == Kind::ForegroundRequest) {
                EXPECT_EQ(e.wnd, sc.frame) << c.name;
                ++plain;
            }
        }
        EXPECT_EQ(plain, c.requests) << c.name;
        EXPECT_EQ(d.Foreground(), c.grant && c.requests ? sc.frame : cover) << c.name;
    }
}

// Once the grid has been seen uncovered, the next covering may ask once more.
TEST_F(TickFixture, AGridSeenUncoveredMayAskAgainAtTheNextCovering) {
    // A person's input a minute ago: past the tick's wait, within the foreground lock time-out.
    desktop.msSinceLastInput = 60'000;
    Wnd cover = scene.Cover();
    desktop.SetForegroundWindow(cover);
    desktop.events.clear();
    for (int tick = 0; tick < 3; ++tick) EXPECT_EQ(Tick(), TickResult::GridCovered);
    EXPECT_EQ(EventsOf(Kind::ForegroundRequest),
              (std::vector<DesktopEvent>{DesktopEvent::ForegroundRequest(scene.frame)}));
    EXPECT_EQ(EventsOf(Kind::Sleep), (std::vector<DesktopEvent>{DesktopEvent::Sleep(100)}));
    EXPECT_EQ(view.imagesShown, 0);

    desktop.DestroyWindow(cover);
    desktop.events.clear();
    EXPECT_EQ(Tick(), TickResult::Sampled);
    EXPECT_EQ(ForegroundRequests(desktop), 0u);

    cover = scene.Cover();
    desktop.SetForegroundWindow(cover);
    desktop.events.clear();
    for (int tick = 0; tick < 3; ++tick) EXPECT_EQ(Tick(), TickResult::GridCovered);
    EXPECT_EQ(EventsOf(Kind::ForegroundRequest),
              (std::vector<DesktopEvent>{DesktopEvent::ForegroundRequest(scene.frame)}));
}

// While the session is locked, disconnected or switched away a screen copy comes back black and
// input reaches nothing: the tick copies nothing, sends nothing and changes no state.
TEST_F(TickFixture, ALockedSessionIsNeitherCopiedNorTouched) {
    scene.states[0] = 1;
    scene.Paint();
    store.lastDeviceName = L"X000";
    ASSERT_EQ(Tick(), TickResult::Sampled);
    const auto sampled = store.bitStates;
    ASSERT_EQ(sampled[0], 1);
    const int images = view.imagesShown;

    desktop.sessionLocked = true;
    desktop.SendSetText(scene.field, L"");  // a tick would type X000 and Enter here
    desktop.events.clear();
    for (int tick = 0; tick < 3; ++tick) EXPECT_EQ(Tick(), TickResult::SessionLocked);
    EXPECT_TRUE(desktop.events.empty());
    EXPECT_EQ(store.bitStates, sampled);
    EXPECT_FALSE(view.fx);
    EXPECT_EQ(view.imagesShown, images);

    desktop.sessionLocked = false;
    EXPECT_EQ(Tick(), TickResult::Sampled);
    EXPECT_EQ(store.bitStates, sampled);
}

// A copy that is not the grid's picture changes nothing the bridge reports: no state, no previous
// state, no FX mode, no changed device, no preview; the tick says why it stopped.
TEST(FrameCheckTest, ACopyThatIsNotTheGridChangesNothing) {
    struct Case {
        const char* name;
        double drawnAt;    // the scale the grid is drawn at, in the screen's pixels
        double sampledAt;  // the scale the settings give
        bool screenFails, screenBlack;
        TickResult result;
    };
    const Case cases[] = {
        {"the screen copy fails", 1.0, 1.0, true, false, TickResult::NothingCaptured},
        {"the screen copy is black", 1.0, 1.0, false, true, TickResult::FrameNotGrid},
        {"sampled at 1, drawn at 1.25", 1.25, 1.0, false, false, TickResult::FrameNotGrid},
        {"sampled at 1, drawn at 1.5", 1.5, 1.0, false, false, TickResult::FrameNotGrid},
        {"sampled at 1.5, drawn at 1.75", 1.75, 1.5, false, false, TickResult::FrameNotGrid},
        {"sampled at 1.75, drawn at 2", 2.0, 1.75, false, false, TickResult::FrameNotGrid},
        {"sampled at 1.25, drawn at 1", 1.0, 1.25, false, false, TickResult::FrameNotGrid},
        {"sampled at 2, drawn at 1.5", 1.5, 2.0, false, false, TickResult::FrameNotGrid},
    };
    for (const Case& c : cases) {
        FakeDesktop d(2400, 1400);
        MonitorScene s(d, c.drawnAt);
        FakeView v;
        GridCapture st;
        CaptureSettings settings;
        settings.AutoScale = false;
        settings.Scale = c.drawnAt;
        // Every device ON: a frame read as OFF or undecided anywhere would show.
        for (auto& x : s.states) x = 1;
        s.Paint();
        st.lastDeviceName = L"X000";
        ASSERT_EQ(CaptureTick(d, v, settings, st), TickResult::Sampled) << c.name;
        ASSERT_EQ(CaptureTick(d, v, settings, st), TickResult::Sampled) << c.name;
        const auto states = st.bitStates;
        ASSERT_EQ(std::count(states.begin(), states.end(), 1), 160) << c.name;
        v.texts[Field::ChangedDevice] = L"X005";
        v.texts[Field::ChangedState] = L"ON";
        const int images = v.imagesShown;

        d.screenCopyFails = c.screenFails;
        d.screenCopyBlack = c.screenBlack;
        settings.Scale = c.sampledAt;
        EXPECT_EQ(CaptureTick(d, v, settings, st), c.result) << c.name;
        EXPECT_EQ(st.bitStates, states) << c.name;
        EXPECT_EQ(st.prevBitStates, states) << c.name;
        EXPECT_FALSE(v.fx) << c.name;
        EXPECT_EQ(v.checkBoxClicks, 0) << c.name;
        EXPECT_EQ(v.FieldText(Field::ChangedDevice), L"X005") << c.name;
        EXPECT_EQ(v.FieldText(Field::ChangedState), L"ON") << c.name;
        EXPECT_EQ(v.imagesShown, images) << c.name;
    }
}

// Another program's window over the lower rows while the grid's corner is free: the rows on top
// are read, the covered ones keep their states and are marked stale, and their covering window's
// white is never read as OFF.
TEST_F(TickFixture, RowsUnderAnotherWindowKeepTheirStatesAndAreMarkedStale) {
    for (auto& x : scene.states) x = 1;
    scene.Paint();
    store.lastDeviceName = L"X000";
    ASSERT_EQ(Tick(), TickResult::Sampled);
    ASSERT_EQ(Tick(), TickResult::Sampled);

    // Row 1's bit 3 turns OFF where the grid is on top, row 7's bit 2 where it is covered.
    scene.states[16 + 3] = 0;
    scene.states[7 * 16 + 2] = 0;
    scene.Paint();
    const Wnd cover = scene.CoverRows(5, 9);
    desktop.SetForegroundWindow(cover);
    desktop.events.clear();
    EXPECT_EQ(Tick(), TickResult::SampledPartly);
    EXPECT_EQ(desktop.Foreground(), cover);
    for (size_t i = 0; i < kBitCount; ++i) {
        const bool covered = i >= 5 * 16;
        EXPECT_EQ(store.staleBits[i], covered) << i;
        EXPECT_EQ(store.bitStates[i], i == 16 + 3 ? 0 : 1) << i;
    }
    EXPECT_EQ(view.FieldText(Field::ChangedDevice), L"X013");
    EXPECT_EQ(view.FieldText(Field::ChangedState), L"OFF");
    EXPECT_FALSE(view.fx);

    // Uncovered, the whole grid is read again and nothing is stale.
    desktop.DestroyWindow(cover);
    scene.Paint();
    EXPECT_EQ(Tick(), TickResult::Sampled);
    EXPECT_EQ(store.staleBits, (std::array<bool, kBitCount>{}));
    EXPECT_EQ(store.bitStates[7 * 16 + 2], 0);
    EXPECT_EQ(view.FieldText(Field::ChangedDevice), L"X072");
}

// A hit test costs a call into the window manager: the screen path hit-tests only the points
// that a window over the grid may hide (another program's window, a sibling of the monitor, a
// child of the grid such as a cell editor), and reads those right.
TEST_F(TickFixture, OnlyPointsAWindowMayHideAreHitTested) {
    for (auto& x : scene.states) x = 1;
    scene.Paint();
    store.lastDeviceName = L"X000";
    desktop.hitTests = 0;
    ASSERT_EQ(Tick(), TickResult::Sampled);
    EXPECT_LE(desktop.hitTests, 2);  // the corner, for the foreground rule

    // A cell editor over row 2's first cell, a pane of the monitor over row 4's.
    const DesktopPoint editorAt = scene.CellPoint(2, 0);
    desktop.AddWindow(scene.grid, L"Edit", L"",
                      {editorAt.x - 3, editorAt.y - 3, editorAt.x + 3, editorAt.y + 3});
    desktop.FillScreen({editorAt.x - 3, editorAt.y - 3, editorAt.x + 3, editorAt.y + 3}, kWhite);
    const DesktopPoint paneAt = scene.CellPoint(4, 0);
    const Wnd pane = desktop.AddWindow(scene.monitor, L"Pane", L"",
                                       {paneAt.x - 3, paneAt.y - 3, paneAt.x + 3, paneAt.y + 3});
    // Just ahead of the grid among the monitor's children.
    auto& siblings = desktop.Get(scene.monitor).children;
    siblings.erase(std::find(siblings.begin(), siblings.end(), pane));
    siblings.insert(std::find(siblings.begin(), siblings.end(), scene.grid), pane);
    desktop.FillScreen({paneAt.x - 3, paneAt.y - 3, paneAt.x + 3, paneAt.y + 3}, kWhite);
    desktop.hitTests = 0;
    EXPECT_EQ(Tick(), TickResult::SampledPartly);
    EXPECT_LE(desktop.hitTests, 4);
    for (size_t i = 0; i < kBitCount; ++i) {
        const bool hidden = i == 2 * 16 + 15 || i == 4 * 16 + 15;
        EXPECT_EQ(store.staleBits[i], hidden) << i;
        EXPECT_EQ(store.bitStates[i], 1) << i;
    }
}

// In FX mode a row has 8 cells; a covering over the right half of the grid leaves the other
// half's columns sampled and marks only the mode's covered cells.
TEST_F(TickFixture, InFxModeOnlyTheCoveredCellsOfTheModeAreStale) {
    scene.fx = true;
    for (size_t r = 0; r < 10; ++r)
        for (size_t b = 0; b < 8; ++b) scene.states[r * 16 + b] = 1;
    scene.Paint();
    store.lastDeviceName = L"X000";
    ASSERT_EQ(Tick(), TickResult::Sampled);
    ASSERT_TRUE(view.fx);
    // Columns 4 to 7 (bits 3 to 0) of every row, and nothing to their left.
    const DesktopPoint c = scene.GridCorner();
    const Wnd cover = desktop.AddWindow(kNoWnd, L"Notepad", L"right",
                                        {c.x + 126, c.y + 20, c.x + 600, c.y + 400});
    desktop.FillScreen(desktop.Get(cover).rect, kWhite);
    EXPECT_EQ(Tick(), TickResult::SampledPartly);
    for (size_t i = 0; i < kBitCount; ++i) {
        EXPECT_EQ(store.staleBits[i], i % 16 < 4) << i;
        if (i % 16 < 8) {
            EXPECT_EQ(store.bitStates[i], 1) << i;
        }
    }
}

// The grid draws itself into a copy of its window whatever lies over it: a grid under a person's
// window is read whole, from that copy, and the tick asks for no foreground and copies no screen.
TEST_F(TickFixture, AGridThatDrawsItsCopyIsReadWholeUnderAnotherWindow) {
    scene.drawsItsCopy = true;
    for (size_t i = 0; i < kBitCount; ++i) scene.states[i] = i % 3 == 0 ? 1 : 0;
    scene.Paint();
    const Wnd cover = scene.Cover();
    desktop.FillScreen(desktop.Get(cover).rect, kWhite);
    desktop.SetForegroundWindow(cover);
    store.lastDeviceName = L"X000";
    desktop.events.clear();
    EXPECT_EQ(Tick(), TickResult::Sampled);
    EXPECT_EQ(store.bitStates, scene.states);
    EXPECT_EQ(store.staleBits, (std::array<bool, kBitCount>{}));
    EXPECT_EQ(ForegroundRequests(desktop), 0u);
    EXPECT_EQ(desktop.Foreground(), cover);
    EXPECT_EQ(desktop.screenCopies, 0);
    EXPECT_EQ(desktop.windowCopies, 1);
    // The preview is the grid's cells, as from the screen.
    ASSERT_EQ(view.image.Width(), 504);
    EXPECT_EQ(view.image.Pixel(20, 50), kBlue);
}

// A window copy that does not look like the grid (the grid drew nothing into it, or it is drawn
// at another scale than the settings say) is not used: the tick reads the screen instead.
TEST(FrameCheckTest, AWindowCopyThatIsNotTheGridFallsBackToTheScreen) {
    struct Case {
        const char* name;
        bool drawsItsCopy;
        double drawnAt, sampledAt;
        bool screenBlack;
        TickResult result;
        bool screenRead;
    };
    const Case cases[] = {
        {"blank copy, as under Wine", false, 1.0, 1.0, false, TickResult::Sampled, true},
        {"good copy, black screen", true, 1.0, 1.0, true, TickResult::Sampled, false},
        {"blank copy, black screen", false, 1.0, 1.0, true, TickResult::FrameNotGrid, true},
        {"copy at another scale", true, 1.25, 1.0, false, TickResult::FrameNotGrid, true},
    };
    for (const Case& c : cases) {
        FakeDesktop d;
        MonitorScene s(d, c.drawnAt);
        s.drawsItsCopy = c.drawsItsCopy;
        for (size_t i = 0; i < kBitCount; ++i) s.states[i] = i % 5 == 0 ? 1 : 0;
        s.Paint();
        d.screenCopyBlack = c.screenBlack;
        FakeView v;
        GridCapture st;
        st.lastDeviceName = L"X000";
        CaptureSettings settings;
        settings.AutoScale = false;
        settings.Scale = c.sampledAt;
        EXPECT_EQ(CaptureTick(d, v, settings, st), c.result) << c.name;
        EXPECT_EQ(d.windowCopies, 1) << c.name;
        // One screen read serves the frame check as well: each read more costs the tick about
        // as much again on the screen path.
        EXPECT_EQ(d.screenCopies, c.screenRead ? 1 : 0) << c.name;
        if (c.result == TickResult::Sampled) {
            EXPECT_EQ(st.bitStates, s.states) << c.name;
        } else {
            EXPECT_EQ(st.bitStates, (std::array<int8_t, kBitCount>{})) << c.name;
        }
    }
}

// A window that drew nothing into its copy is asked again only after a pause of ticks, and at
// once when the grid is another window; a grid that draws its copy again is read from it.
TEST_F(TickFixture, AWindowCopyThatWasNotTheGridRestsForAWhile) {
    scene.states[0] = 1;
    scene.Paint();
    store.lastDeviceName = L"X000";
    ASSERT_EQ(Tick(), TickResult::Sampled);
    ASSERT_EQ(desktop.windowCopies, 1);
    for (int tick = 1; tick <= kWindowCopyRetryTicks; ++tick) ASSERT_EQ(Tick(), TickResult::Sampled);
    EXPECT_EQ(desktop.windowCopies, 1);

    scene.drawsItsCopy = true;
    scene.Paint();
    const int screenCopies = desktop.screenCopies;
    ASSERT_EQ(Tick(), TickResult::Sampled);
    EXPECT_EQ(desktop.windowCopies, 2);
    EXPECT_EQ(desktop.screenCopies, screenCopies);

    // Blank again: resting; a new grid window is asked at once.
    scene.drawsItsCopy = false;
    scene.Paint();
    ASSERT_EQ(Tick(), TickResult::Sampled);
    ASSERT_EQ(Tick(), TickResult::Sampled);
    EXPECT_EQ(desktop.windowCopies, 3);
    const DesktopRect r = desktop.Get(scene.grid).rect;
    desktop.DestroyWindow(scene.grid);
    scene.grid = desktop.AddWindow(scene.monitor, L"SPR32AU70_SpreadSheet", L"", r);
    scene.Paint();
    ASSERT_EQ(Tick(), TickResult::Sampled);
    EXPECT_EQ(desktop.windowCopies, 4);
    EXPECT_EQ(store.bitStates[0], 1);
}

// The grid found by an earlier tick is taken again while it is inside the monitor: no window is
// asked its class (a call into the application each). Another grid in its place, or the kept one
// moved out of the monitor, is searched for again.
TEST_F(TickFixture, TheGridFoundBeforeIsKeptWhileItIsInsideTheMonitor) {
    scene.states[0] = 1;
    scene.Paint();
    store.lastDeviceName = L"X000";
    ASSERT_EQ(Tick(), TickResult::Sampled);
    ASSERT_EQ(store.gridWnd, scene.grid);
    desktop.classQueries = 0;
    ASSERT_EQ(Tick(), TickResult::Sampled);
    EXPECT_EQ(desktop.classQueries, 0);
    EXPECT_EQ(store.gridWnd, scene.grid);

    // Replaced: the new one is found.
    const DesktopRect r = desktop.Get(scene.grid).rect;
    desktop.DestroyWindow(scene.grid);
    scene.grid = desktop.AddWindow(scene.monitor, L"SPR32AU70_SpreadSheet", L"", r);
    scene.Paint();
    ASSERT_EQ(Tick(), TickResult::Sampled);
    EXPECT_EQ(store.gridWnd, scene.grid);
    EXPECT_GT(desktop.classQueries, 0);

    // A grid of the frame outside the monitor is not the monitor's, though it was found before.
    const Wnd outside = desktop.AddWindow(scene.frame, L"SPR32AU70_SpreadSheet", L"", r);
    store.gridWnd = outside;
    ASSERT_EQ(Tick(), TickResult::Sampled);
    EXPECT_EQ(store.gridWnd, scene.grid);
}

// A copy of the grid's window that is white all over (a window that only erases its background
// into the copy) has white where the header belongs: it is no grid.
TEST(FrameCheckTest, AWhiteCopyIsNotTheGrid) {
    FakeDesktop d;
    MonitorScene s(d);
    s.drawsItsCopy = true;
    s.Paint();
    d.FillWindowContent(s.grid, d.Get(s.grid).rect, kWhite);
    d.screenCopyBlack = true;
    FakeView v;
    GridCapture st;
    CaptureSettings settings;
    EXPECT_EQ(CaptureTick(d, v, settings, st), TickResult::FrameNotGrid);
    EXPECT_GT(d.screenCopies, 0);
}

TEST_F(TickFixture, MonitorClosedLeavesEditOneEmptyAndPressesNoKey) {
    desktop.DestroyWindow(scene.monitor);
    desktop.events.clear();
    EXPECT_EQ(Tick(), TickResult::GridCovered);  // the kept grid handle is gone too
    EXPECT_EQ(store.deviceFieldWnd, kNoWnd);
    EXPECT_EQ(view.FieldText(Field::FirstDevice), L"");
    EXPECT_TRUE(EventsOf(Kind::Key).empty());
    EXPECT_TRUE(EventsOf(Kind::SetText).empty());
}

TEST_F(TickFixture, EmptyFieldIsSetToX000WithEnterThatReachesTheField) {
    desktop.SendSetText(scene.field, L"");
    // The grid had the focus, as after a click on a cell.
    desktop.FocusWindow(scene.grid);
    desktop.events.clear();
    EXPECT_EQ(Tick(), TickResult::Sampled);
    EXPECT_EQ(view.FieldText(Field::FirstDevice), L"X000");
    EXPECT_EQ(
        EventsOf(Kind::Key),
        (std::vector<DesktopEvent>{DesktopEvent::Key(scene.field, vk::Return),
                                   DesktopEvent::Key(scene.field, vk::Return, kKeyEventKeyUp)}));
    EXPECT_EQ(scene.acceptedNames, std::vector<std::wstring>{L"X000"});
}

TEST_F(TickFixture, KeptHandlesSurviveASearchThatFindsNothing) {
    ASSERT_EQ(Tick(), TickResult::Sampled);
    const Wnd monitor = store.monitorWnd;
    const Wnd grid = store.gridWnd;
    // The monitor's title changes and the grid's class is no longer found: both are kept.
    desktop.Get(scene.monitor).text = L"Other";
    desktop.Get(scene.grid).className = L"Other";
    ASSERT_EQ(Tick(), TickResult::Sampled);
    EXPECT_EQ(store.monitorWnd, monitor);
    EXPECT_EQ(store.gridWnd, grid);
    EXPECT_EQ(store.deviceFieldWnd, scene.field);
}

// Another spreadsheet of the application ahead of the monitor in window order (a label list, a
// second view) is never taken for the monitor's grid: the grid is looked for under the monitor
// this tick found, and under the frame only when the monitor holds none.
TEST_F(TickFixture, TheGridIsTheMonitorsOwnNotAnotherSpreadsheetAheadOfIt) {
    struct Case {
        const char* name;
        bool nested;           // the other spreadsheet lies inside another window of the frame
        bool monitorHasGrid;   // false: the monitor's own grid is not a spreadsheet
        bool otherIsTheGrid;   // the tick takes the other spreadsheet
    };
    const Case cases[] = {
        {"a spreadsheet ahead, directly under the frame", false, true, false},
        {"a spreadsheet ahead, inside another window", true, true, false},
        {"the monitor holds no spreadsheet", false, false, true},
    };
    for (const Case& c : cases) {
        FakeDesktop d;
        MonitorScene s(d);
        s.states[0] = 1;
        s.Paint();
        FakeView v;
        GridCapture st;
        st.lastDeviceName = L"X000";  // no new first device: the samples stay
        // Ahead of the monitor: inside the frame's first child, or as a sibling placed first.
        const Wnd first = d.GetFirstChild(s.frame);
        Wnd holder = first;
        if (c.nested) holder = d.AddWindow(first, L"Pane", L"labels", {0, 600, 300, 800});
        const Wnd other =
            d.AddWindow(holder, L"SPR32AU70_SpreadSheet", L"", {10, 610, 290, 790});
        if (!c.monitorHasGrid) d.Get(s.grid).className = L"Other";

        // Which grid the tick takes is the point; the samples below show it read that one.
        static_cast<void>(CaptureTick(d, v, settings, st));

        EXPECT_EQ(st.gridWnd, c.otherIsTheGrid ? other : s.grid) << c.name;
        if (!c.otherIsTheGrid) {
            EXPECT_EQ(st.frame.captX, s.GridCorner().x) << c.name;
            EXPECT_EQ(st.bitStates[0], 1) << c.name;
        }
    }
}

TEST_F(TickFixture, SamplePointsOutsideTheImageAreUndecidedAndAnEmptyImageSamplesNothing) {
    for (auto& s : scene.states) s = 1;
    scene.Paint();
    store.lastDeviceName = L"X000";
    settings.pickXOff = 40;  // past every cell: the last columns' points leave the image
    ASSERT_EQ(Tick(), TickResult::Sampled);
    EXPECT_EQ(store.bitStates[0], -1);  // column 15 lies at 512.5 + ... > 504
    EXPECT_FALSE(view.fx);              // the controller pixel is inside and blue

    // Row 0's points lie above the grid window (y -2), where it shows nothing: they keep what
    // they held and are stale. Row 2's land in the first cell row.
    const auto before = store.bitStates;
    settings.pickXOff = 8;
    settings.pickYOff = -36;
    ASSERT_EQ(Tick(), TickResult::SampledPartly);
    for (size_t b = 0; b < 16; ++b) {
        EXPECT_EQ(store.bitStates[b], before[b]) << b;
        EXPECT_TRUE(store.staleBits[b]) << b;
    }
    EXPECT_EQ(store.bitStates[32], 1);
    EXPECT_FALSE(view.fx);  // no colour at the controller point: FX mode unchanged

    settings = {};
    settings.captW = 0;
    view.imagesShown = 0;
    EXPECT_EQ(Tick(), TickResult::NothingCaptured);
    EXPECT_EQ(view.imagesShown, 0);
}

TEST_F(TickFixture, ATickGivesUpAtTheFirstCallTheMonitorLeavesUnanswered) {
    using Answer = FakeDesktop::Window::Answer;
    struct Case {
        const char* name;
        Answer answer;
        uint32_t waited;  // what the one unanswered call cost
    };
    const Case cases[] = {{"silent", Answer::Silent, kMonitorCallTimeoutMs},
                          {"reported hung", Answer::ReportedHung, 0}};
    for (const Case& c : cases) {
        FakeDesktop d;
        MonitorScene s(d);
        s.states[3] = 1;
        s.Paint();
        FakeView v;
        GridCapture st;
        ASSERT_EQ(CaptureTick(d, v, settings, st), TickResult::Sampled) << c.name;
        ASSERT_EQ(CaptureTick(d, v, settings, st), TickResult::Sampled) << c.name;
        const auto states = st.bitStates;
        ASSERT_EQ(states[3], 1) << c.name;

        s.Answer(c.answer);
        s.states[3] = 0;
        s.Paint();
        d.events.clear();
        EXPECT_EQ(CaptureTick(d, v, settings, st), TickResult::MonitorNotAnswering) << c.name;
        EXPECT_EQ(d.events, (std::vector<DesktopEvent>{DesktopEvent::NoAnswer(s.field, c.waited)}))
            << c.name;
        // What the last tick sampled stays for READ; nothing is typed into the silent field.
        EXPECT_EQ(v.FieldText(Field::FirstDevice), L"X000") << c.name;
        EXPECT_EQ(st.bitStates, states) << c.name;
        EXPECT_EQ(d.Get(s.field).text, L"X000") << c.name;

        // Sampled again as soon as the monitor answers.
        s.Answer(Answer::Yes);
        EXPECT_EQ(CaptureTick(d, v, settings, st), TickResult::Sampled) << c.name;
        EXPECT_EQ(st.bitStates[3], 0) << c.name;
    }
}

TEST_F(TickFixture, AnEmptyFieldGetsNoKeyWhileAnotherProgramKeepsTheForeground) {
    desktop.SendSetText(scene.field, L"");
    const Wnd notes = scene.AnotherProgramInFront();
    desktop.refuseForeground = true;
    desktop.events.clear();
    // The tick goes on to read the grid, its first device left empty.
    EXPECT_EQ(Tick(), TickResult::Sampled);
    EXPECT_TRUE(EventsOf(Kind::Key).empty());
    EXPECT_EQ(desktop.Focus(), notes);
    // The field is left as it was found, for the next tick to try again.
    EXPECT_EQ(desktop.Get(scene.field).text, L"");
    EXPECT_TRUE(scene.acceptedNames.empty());
}

}  // namespace
