// The main window's tick, actions and command handler on the fake desktop: when a command or a
// tick arrives while the main thread waits in a call into the monitor (as it would when the
// system hands it a message sent meanwhile), nothing runs inside a tick or an action, and the
// command is answered after it; what a READ reports between samplings; an application that
// runs as administrator, beside a bridge that does not, is named and sent no input; and how fresh
// the states are, in the status line and in the reply to STAT.
#include <gtest/gtest.h>

#include <algorithm>
#include <functional>
#include <memory>
#include <optional>

#include "app/main_window.h"
#include "app/record_line.h"
#include "platform/clock.h"
#include "tests/app/test_files.h"
#include "tests/support/bridge/monitor_scene.h"
#include "tests/support/bridge/serial_services_double.h"

namespace {

using Kind = DesktopEvent::Kind;

// The main window, with every notice it is asked to show recorded.
class NoticeRecordingWindow : public MainWindow {
  public:
    using MainWindow::MainWindow;
    std::vector<std::wstring> notices;
    void ShowNotice(const std::wstring& text) override {
        notices.push_back(text);
        MainWindow::ShowNotice(text);
    }
};

struct TurnsFixture : ::testing::Test {
    TestFolder folder;
    FakeDesktop desktop;
    MonitorScene scene{desktop};
    SerialServicesDouble serial;
    std::unique_ptr<NoticeRecordingWindow> form;
    // Run once, the first time the main thread makes a call of this kind into the monitor (by
    // default, moving the focus to one of its windows).
    std::function<void()> meanwhile;
    Kind meanwhileOn = Kind::Focus;
    std::vector<std::string> sentWhenItArrived;

    TurnsFixture() {
        ui::SetScreenSizeForTest(1920, 1080);
        SetDesktopForTest(&desktop);
        serial.ports->AddPort(1);
        serial.port->SetComNumber(1);
        serial.port->SetOpen(true);
        form = std::make_unique<NoticeRecordingWindow>(serial.services,
                                                       folder.File("pelkan.ini").wstring());
        form->Create();
        auto react = desktop.onEvent;
        desktop.onEvent = [this, react](const DesktopEvent& e) {
            react(e);
            if (e.kind == meanwhileOn && meanwhile) {
                auto arrive = std::move(meanwhile);
                meanwhile = nullptr;
                arrive();
                sentWhenItArrived = serial.port->Sent();
            }
        };
    }
    ~TurnsFixture() override {
        if (form) form->Destroy();
        SetDesktopForTest(nullptr);
    }

    void Command(const std::string& line) { form->OnCommandLine(line); }
    std::vector<std::wstring> Typed() const {
        std::vector<std::wstring> texts;
        for (const auto& e : desktop.events)
            if (e.kind == Kind::SetText) texts.push_back(e.text);
        return texts;
    }
    size_t IndexOf(const DesktopEvent& wanted) const {
        for (size_t i = 0; i < desktop.events.size(); ++i)
            if (desktop.events[i] == wanted) return i;
        return desktop.events.size();
    }
};

TEST_F(TurnsFixture, ACommandArrivingDuringATickIsAnsweredAfterTheTick) {
    // The tick finds the field empty and sets X000 (a message sent to the monitor, during which
    // the command arrives), then posts the Enter to the field.
    desktop.Get(scene.field).text = L"";
    meanwhileOn = Kind::SetText;
    meanwhile = [this] { Command("DEVN X100\r\n"); };
    form->SampleMonitor();

    EXPECT_TRUE(sentWhenItArrived.empty());
    EXPECT_EQ(serial.port->Sent(), std::vector<std::string>{"OK\r\n"});
    EXPECT_EQ(Typed(), (std::vector<std::wstring>{L"X000", L"X100"}));
    // The tick's Enter went out before the command typed anything.
    const size_t tickEnter =
        IndexOf(DesktopEvent::PostedKey(scene.field, vk::Return, kKeyEventKeyUp));
    const size_t commandText = IndexOf(DesktopEvent::SetText(scene.field, L"X100"));
    EXPECT_LT(tickEnter, commandText);
    EXPECT_EQ(scene.acceptedNames, (std::vector<std::wstring>{L"X000", L"X100"}));
}

TEST_F(TurnsFixture, ACommandArrivingDuringAnActionIsAnsweredAfterItInArrivalOrder) {
    form->SampleMonitor();
    desktop.events.clear();
    meanwhile = [this] {
        Command("DEVN X200\r\n");
        Command("CPU\r\n");
    };
    Command("DEVN X100\r\n");

    EXPECT_TRUE(sentWhenItArrived.empty());
    EXPECT_EQ(serial.port->Sent(), (std::vector<std::string>{"OK\r\n", "OK\r\n", "QL\r\n"}));
    EXPECT_EQ(Typed(), (std::vector<std::wstring>{L"X100", L"X200"}));
    // The first action's click came before the second one typed.
    const size_t firstClick = IndexOf(DesktopEvent::Click(scene.CellPoint(0, 0)));
    EXPECT_LT(firstClick, IndexOf(DesktopEvent::SetText(scene.field, L"X200")));
    EXPECT_EQ(scene.acceptedNames, (std::vector<std::wstring>{L"X100", L"X200"}));
}

TEST_F(TurnsFixture, AReadArrivingDuringATickIsAnsweredFromItsSamplesAfterIt) {
    scene.states[0] = 1;
    scene.Paint();
    form->SampleMonitor();  // a new first device: read, the change display from OFF
    desktop.Get(scene.field).text = L"";
    meanwhileOn = Kind::SetText;
    meanwhile = [this] { Command("READ\r\n"); };
    form->SampleMonitor();

    EXPECT_TRUE(sentWhenItArrived.empty());
    ASSERT_EQ(serial.port->Sent().size(), 1u);
    EXPECT_EQ(serial.port->Sent()[0].substr(0, 12), "QRX000  0001");
}

TEST_F(TurnsFixture, ATickArrivingDuringAnActionIsDropped) {
    form->SampleMonitor();
    ASSERT_EQ(form->ControlsForTest().firstDeviceEdit.Text(), L"X000");
    desktop.events.clear();
    meanwhile = [this] { form->SampleMonitor(); };
    form->ControlsForTest().requestedFirstEdit.SetText(L"X100");
    form->ChangeFirstDevice();

    // A tick inside would have read the half-typed field; the next tick reads the new device.
    EXPECT_EQ(form->ControlsForTest().firstDeviceEdit.Text(), L"X000");
    form->SampleMonitor();
    EXPECT_EQ(form->ControlsForTest().firstDeviceEdit.Text(), L"X100");
}

// A tick that reads a new first device but finds the grid covered samples nothing: the READ
// replies keep the name of the device their words were sampled from until a sampling of the new
// device completes.
TEST_F(TurnsFixture, AReadNamesTheDeviceItsWordsWereSampledFrom) {
    scene.states[1] = 1;
    scene.Paint();
    form->SampleMonitor();
    form->SampleMonitor();  // the first sampling of a device starts from zeros
    const std::string words = "0002" + std::string(36, '0');
    Command("READ\r\n");
    ASSERT_EQ(serial.port->Sent().back().substr(0, 48), "QRX000  " + words);

    desktop.SendSetText(scene.field, L"X100");
    const Wnd cover = scene.Cover();
    desktop.refuseForeground = true;
    form->SampleMonitor();
    ASSERT_EQ(form->ControlsForTest().firstDeviceEdit.Text(), L"X100");
    Command("READ\r\n");
    EXPECT_EQ(serial.port->Sent().back().substr(0, 48), "QRX000  " + words);

    desktop.DestroyWindow(cover);
    form->SampleMonitor();
    Command("READ\r\n");
    // The screen shows the same cells: the words are now the new device's.
    EXPECT_EQ(serial.port->Sent().back().substr(0, 48), "QRX100  " + words);
}

// A dialog of the application that DEVN left alone is named in the window for as long as it is
// open; the command is still answered.
TEST_F(TurnsFixture, ADialogLeftForThePersonIsNamedInTheWindowWhileItIsOpen) {
    scene.dialogOnAccept = L"保存しますか";
    form->SampleMonitor();
    Command("DEVN X100\r\n");
    EXPECT_EQ(serial.port->Sent(), std::vector<std::string>{"OK\r\n"});
    const ui::Label& notice = form->ControlsForTest().noticeLabel;
    EXPECT_TRUE(notice.Visible());
    EXPECT_EQ(notice.Caption(), L"A dialog of the application waits: 保存しますか");

    form->SampleMonitor();
    EXPECT_TRUE(notice.Visible());
    for (Wnd w : desktop.TopLevelWindows())
        if (desktop.Get(w).text == L"保存しますか") desktop.DestroyWindow(w);
    form->SampleMonitor();
    EXPECT_FALSE(notice.Visible());
    EXPECT_EQ(notice.Caption(), L"");
}

// A hung program in front: DEVN is answered "OK" at once as always, changes nothing, and the
// window says why until the next action does its work.
TEST_F(TurnsFixture, AHungProgramInFrontIsNamedAndTheCommandStillAnswered) {
    form->SampleMonitor();
    const Wnd front = desktop.GetRootWindow(scene.AnotherProgramInFront());
    desktop.Get(front).answers = FakeDesktop::Window::Answer::ReportedHung;
    Command("DEVN X100\r\n");
    EXPECT_EQ(serial.port->Sent(), std::vector<std::string>{"OK\r\n"});
    EXPECT_TRUE(scene.acceptedNames.empty());
    const ui::Label& notice = form->ControlsForTest().noticeLabel;
    EXPECT_EQ(notice.Caption(), L"Not done: notes, in front, does not answer");

    desktop.Get(front).answers = FakeDesktop::Window::Answer::Yes;
    Command("DEVN X100\r\n");
    EXPECT_EQ(scene.acceptedNames, std::vector<std::wstring>{L"X100"});
    EXPECT_EQ(notice.Caption(), L"");
}

// While the session is locked the window says so, READ keeps the words last sampled, and BTRV
// and DEVN send nothing to the monitor but are still answered "OK".
TEST_F(TurnsFixture, ALockedSessionIsNamedAndItsCommandsSendNothing) {
    scene.states[1] = 1;
    scene.Paint();
    form->SampleMonitor();
    form->SampleMonitor();
    const std::string words = "0002" + std::string(36, '0');

    desktop.sessionLocked = true;
    form->SampleMonitor();
    const ui::Label& notice = form->ControlsForTest().noticeLabel;
    EXPECT_TRUE(notice.Visible());
    EXPECT_EQ(notice.Caption(), L"Screen locked: nothing is read or sent");
    desktop.events.clear();
    const size_t before = serial.port->Sent().size();
    Command("READ\r\n");
    Command("BTRV X001\r\n");
    Command("DEVN X100\r\n");
    const std::vector<std::string> sent(serial.port->Sent().begin() + before,
                                        serial.port->Sent().end());
    ASSERT_EQ(sent.size(), 3u);
    EXPECT_EQ(sent[0].substr(0, 48), "QRX000  " + words);
    EXPECT_EQ(sent[1], "OK\r\n");
    EXPECT_EQ(sent[2], "OK\r\n");
    for (const DesktopEvent& e : desktop.events) {
        EXPECT_NE(e.kind, Kind::Key);
        EXPECT_NE(e.kind, Kind::Click);
        EXPECT_NE(e.kind, Kind::SetText);
    }

    desktop.sessionLocked = false;
    form->SampleMonitor();
    EXPECT_FALSE(notice.Visible());
}

// After STOP nothing looks at the session or the dialog any more: their notices go with the run
// rather than stay under the preview until the next START.
TEST_F(TurnsFixture, StopTakesAwayWhatTheTicksFound) {
    const ui::Label& notice = form->ControlsForTest().noticeLabel;
    for (const bool dialog : {false, true}) {
        SCOPED_TRACE(dialog ? "a dialog left waiting" : "a locked session");
        form->StartStop();  // START
        if (dialog) {
            scene.dialogOnAccept = L"保存しますか";
            form->SampleMonitor();
            Command("DEVN X100\r\n");
        } else {
            desktop.sessionLocked = true;
            form->SampleMonitor();
        }
        ASSERT_TRUE(notice.Visible());
        form->StartStop();  // STOP
        EXPECT_FALSE(notice.Visible());
        EXPECT_EQ(notice.Caption(), L"");
        desktop.sessionLocked = false;
    }
}

// An application that runs as administrator beside a bridge that does not.
// It says which way of starting with Windows raises Pelkan: a task with highest privileges.
const std::wstring kElevatedNotice =
    L"Run Pelkan as administrator to act on the monitor (to start it with Windows: a Task "
    L"Scheduler task with highest privileges, not the Startup folder)";

struct ElevationFixture : TurnsFixture {
    // What the bridge sent that a person at the desktop would feel, or that the application
    // would act on: keys, clicks (taken or dropped), cursor moves, focus and foreground
    // requests, texts typed (refused or not).
    std::vector<DesktopEvent> Input() const {
        std::vector<DesktopEvent> input;
        for (const auto& e : desktop.events)
            if (e.kind == Kind::Key || e.kind == Kind::Click || e.kind == Kind::Dropped ||
                e.kind == Kind::CursorMove || e.kind == Kind::Focus ||
                e.kind == Kind::Foreground || e.kind == Kind::SetText || e.kind == Kind::Refused)
                input.push_back(e);
        return input;
    }
    long Shown(const std::wstring& notice) const {
        return std::count(form->notices.begin(), form->notices.end(), notice);
    }
    void Start() { form->ControlsForTest().startStopButton.Click(); }
    bool Elevated() { return form->OwnBridge().Capture().applicationElevated; }
    const ui::Label& Notice() { return form->ControlsForTest().noticeLabel; }
    // A toggle and a change of the first device, from the line; both are answered "OK".
    void ToggleAndChange() {
        Command("BTRV X003\r\n");
        Command("DEVN X100\r\n");
    }
    void ExpectNamedAndLeftAlone() {
        EXPECT_TRUE(Elevated());
        EXPECT_EQ(Shown(kElevatedNotice), 1);
        EXPECT_TRUE(Notice().Visible());
        EXPECT_EQ(Notice().Caption(), kElevatedNotice);
        EXPECT_EQ(scene.toggles, 0);
        EXPECT_TRUE(scene.acceptedNames.empty());
    }
};

// START compares the application's integrity level with the bridge's. A token the system keeps
// from the bridge is itself the sign of a higher level.
struct LevelCase {
    const char* name;
    std::optional<uint32_t> level;  // the application's; none: the bridge's own
    bool tokenRefused;
    bool elevated;
};

struct LevelAtStart : ElevationFixture, ::testing::WithParamInterface<LevelCase> {};

TEST_P(LevelAtStart, AHigherApplicationIsNamedOnceAndSentNothing) {
    const LevelCase& c = GetParam();
    if (c.level) desktop.integrity[MonitorScene::kProcess] = *c.level;
    if (c.tokenRefused) desktop.tokenRefused.insert(MonitorScene::kProcess);
    Start();
    form->SampleMonitor();
    ToggleAndChange();
    form->SampleMonitor();

    EXPECT_EQ(serial.port->Sent(), (std::vector<std::string>{"OK\r\n", "OK\r\n"}));
    if (c.elevated) {
        ExpectNamedAndLeftAlone();
        EXPECT_TRUE(Input().empty()) << Input().size() << " input events";
        // Reading goes on: screen copies are not refused.
        EXPECT_EQ(form->ControlsForTest().firstDeviceEdit.Text(), L"X000");
    } else {
        EXPECT_FALSE(Elevated());
        EXPECT_EQ(Shown(kElevatedNotice), 0);
        EXPECT_FALSE(Notice().Visible());
        EXPECT_EQ(scene.toggles, 1);
        EXPECT_EQ(scene.acceptedNames, std::vector<std::wstring>{L"X100"});
    }
}

INSTANTIATE_TEST_SUITE_P(
    Levels, LevelAtStart,
    ::testing::Values(LevelCase{"SameLevel", std::nullopt, false, false},
                      LevelCase{"LowerLevel", 0x1000, false, false},
                      LevelCase{"Higher", FakeDesktop::kHighIntegrity, false, true},
                      LevelCase{"TokenRefused", std::nullopt, true, true}),
    [](const ::testing::TestParamInfo<LevelCase>& info) { return std::string(info.param.name); });

// When START could not tell (the application came up after it, or was raised to administrator
// behind the same windows), the first sign is taken: the frame window found is another, or a
// send into the monitor is refused with access denied. From then on the application is named
// once and sent nothing, while its grid is still read.
struct RevealCase {
    const char* name;
    void (*before)(ElevationFixture&);  // before START
    void (*reveal)(ElevationFixture&);  // after START and a tick at the bridge's level
};

struct FoundAfterStart : ElevationFixture, ::testing::WithParamInterface<RevealCase> {};

void RaiseApplication(ElevationFixture& f) {
    f.desktop.integrity[MonitorScene::kProcess] = FakeDesktop::kHighIntegrity;
}

TEST_P(FoundAfterStart, IsNamedOnceAndSentNothingMore) {
    GetParam().before(*this);
    Start();
    form->SampleMonitor();
    ASSERT_FALSE(Elevated());
    GetParam().reveal(*this);
    ASSERT_TRUE(Elevated());

    desktop.events.clear();
    ToggleAndChange();
    scene.states[0] = 1;
    scene.Paint();
    form->SampleMonitor();
    form->SampleMonitor();

    ExpectNamedAndLeftAlone();
    EXPECT_TRUE(Input().empty()) << Input().size() << " input events";
    EXPECT_EQ(form->OwnBridge().Capture().bitStates[0], 1);
    for (const std::string& reply : serial.port->Sent()) EXPECT_EQ(reply, "OK\r\n");
}

INSTANTIATE_TEST_SUITE_P(
    Signs, FoundAfterStart,
    ::testing::Values(
        RevealCase{"ApplicationStartedAfterStart",
                   [](ElevationFixture& f) { f.desktop.Get(f.scene.frame).className = L"NotYet"; },
                   [](ElevationFixture& f) {
                       f.desktop.Get(f.scene.frame).className = L"KorvexFrameWnd";
                       RaiseApplication(f);
                       f.form->SampleMonitor();
                   }},
        RevealCase{"TicksTextForAnEmptyFieldRefused", [](ElevationFixture&) {},
                   [](ElevationFixture& f) {
                       RaiseApplication(f);
                       f.desktop.Get(f.scene.field).text = L"";
                       f.form->SampleMonitor();
                   }},
        RevealCase{"DevnsTextRefused", [](ElevationFixture&) {},
                   [](ElevationFixture& f) {
                       RaiseApplication(f);
                       f.Command("DEVN X200\r\n");
                   }}),
    [](const ::testing::TestParamInfo<RevealCase>& info) { return std::string(info.param.name); });

// Both notices can be due: a dialog that DEVN left for the person is still open when the
// application turns out to run above the bridge. The elevation notice takes the line, since
// until the bridge runs as administrator it can act on nothing, that dialog included; the
// dialog's notice comes back once the levels match again (a new START).
TEST_F(ElevationFixture, TheElevationNoticeTakesTheLineFromAWaitingDialog) {
    const std::wstring waiting = L"A dialog of the application waits: 保存しますか";
    scene.dialogOnAccept = L"保存しますか";
    Start();
    form->SampleMonitor();
    Command("DEVN X100\r\n");
    ASSERT_EQ(Notice().Caption(), waiting);

    RaiseApplication(*this);
    Command("DEVN X200\r\n");
    EXPECT_EQ(Notice().Caption(), kElevatedNotice);
    form->SampleMonitor();
    EXPECT_EQ(Notice().Caption(), kElevatedNotice);

    desktop.integrity.erase(MonitorScene::kProcess);
    Start();  // STOP
    Start();  // START
    EXPECT_FALSE(Elevated());
    EXPECT_EQ(Notice().Caption(), waiting);
    EXPECT_EQ(Shown(kElevatedNotice), 1);
}

// The status line and STAT on the bridge's own clock, which the test moves.
struct FreshnessFixture : ElevationFixture {
    uint32_t now = 1000000;
    FreshnessFixture() {
        platform::SetClockForTest([this] { return now; });
        // Nobody at the desktop, and a covered grid is not brought forward.
        desktop.refuseForeground = true;
    }
    ~FreshnessFixture() override { platform::SetClockForTest(nullptr); }
    std::wstring StatusLine() { return form->ControlsForTest().samplingStatusLabel.Caption(); }
    std::string Stat() {
        Command("STAT\r\n");
        return serial.port->Sent().back();
    }
    // The record's lines about sampling, once the window has gone and its writer put them in.
    std::vector<std::string> RecordedSampling() {
        form->Destroy();
        form.reset();
        std::vector<std::string> sampling;
        const std::string text = ReadFile(folder.File("pelkan.log"));
        for (size_t from = 0, end; (end = text.find("\r\n", from)) != std::string::npos;
             from = end + 2) {
            const std::string event =
                text.substr(from + kRecordStampLength, end - from - kRecordStampLength);
            if (event.starts_with("sampling")) sampling.push_back(event);
        }
        return sampling;
    }
};

struct StoppedCase {
    const char* name;
    void (*stop)(FreshnessFixture&);  // what keeps the ticks from reading the grid
    std::wstring words;
    std::string stat;  // at 13.0 s
};

struct SamplingStops : FreshnessFixture, ::testing::WithParamInterface<StoppedCase> {};

// The grid is read, then something keeps the ticks from reading it: the status line names it with
// the age of the last reading, STAT says the same and its age goes on growing between ticks.
TEST_P(SamplingStops, TheStatusLineAndStatNameWhyWithTheAgeOfTheLastReading) {
    const StoppedCase& c = GetParam();
    Start();
    EXPECT_EQ(StatusLine(), L"Not sampling");
    EXPECT_EQ(Stat(), "STW99999000" "00\r\n");
    form->SampleMonitor();
    EXPECT_EQ(StatusLine(), L"Read just now");
    now += 200;
    EXPECT_EQ(Stat(), "STR00002000" "00\r\n");

    c.stop(*this);
    now += 12100;
    form->SampleMonitor();
    EXPECT_EQ(StatusLine(), L"Last read 12.3 s ago: " + c.words);
    now += 700;
    EXPECT_EQ(Stat(), c.stat);
    form->SampleMonitor();
    EXPECT_EQ(StatusLine(), L"Last read 13.0 s ago: " + c.words);
}

INSTANTIATE_TEST_SUITE_P(
    Reasons, SamplingStops,
    ::testing::Values(
        StoppedCase{"GridCovered", [](FreshnessFixture& f) { f.scene.Cover(); }, L"grid covered",
                    "STC00130000" "00\r\n"},
        StoppedCase{"MonitorClosed",
                    [](FreshnessFixture& f) { f.desktop.DestroyWindow(f.scene.frame); },
                    L"monitor not found", "STM00130000" "00\r\n"},
        StoppedCase{"MonitorHidden",
                    [](FreshnessFixture& f) { f.desktop.Get(f.scene.frame).visible = false; },
                    L"monitor not found", "STM00130000" "00\r\n"},
        StoppedCase{"MonitorHung",
                    [](FreshnessFixture& f) {
                        f.scene.Answer(FakeDesktop::Window::Answer::ReportedHung);
                    },
                    L"monitor not answering", "STH00130000" "00\r\n"},
        StoppedCase{"ScreenLocked", [](FreshnessFixture& f) { f.desktop.sessionLocked = true; },
                    L"screen locked", "STL00130000" "01\r\n"},
        StoppedCase{"EmptyCaptureFrame",
                    [](FreshnessFixture& f) {
                        CaptureSettings settings = f.form->OwnBridge().Settings();
                        settings.captH = 0;
                        f.form->OwnBridge().SetSettings(settings);
                    },
                    L"screen could not be copied", "STN00130000" "00\r\n"}),
    [](const ::testing::TestParamInfo<StoppedCase>& info) { return std::string(info.param.name); });

// The record says when the ticks stopped reading the grid and why, once for each reason, and
// when they read it again; ticks that go on reading write nothing.
TEST_F(FreshnessFixture, TheRecordSaysWhenSamplingStoppedWhyAndWhenItResumed) {
    Start();
    form->SampleMonitor();
    form->SampleMonitor();
    const Wnd cover = scene.Cover();
    form->SampleMonitor();
    form->SampleMonitor();
    desktop.sessionLocked = true;
    form->SampleMonitor();
    desktop.sessionLocked = false;
    desktop.DestroyWindow(cover);
    form->SampleMonitor();
    form->SampleMonitor();
    EXPECT_EQ(RecordedSampling(),
              (std::vector<std::string>{"sampling-stopped grid covered",
                                        "sampling-stopped screen locked", "sampling-resumed"}));
}

// A copy of the grid window that tells another state than the screen is not read: the status
// line, STAT (G) and the record say so, and the next tick reads the screen.
TEST_F(FreshnessFixture, AWindowCopyThatDisagreesWithTheScreenIsNamedEverywhere) {
    scene.drawsItsCopy = true;
    scene.Paint();
    Start();
    form->SampleMonitor();
    ASSERT_EQ(StatusLine(), L"Read just now");
    // Row 0's last cell: ON in the copy, OFF on the screen.
    const DesktopPoint p = scene.CellPoint(0, 15);
    desktop.FillWindowContent(scene.grid, {p.x - 4, p.y - 4, p.x + 6, p.y + 6}, kBlue);
    std::string stat;
    for (int tick = 0; tick <= kWindowCopyCheckTicks && stat.empty(); ++tick) {
        form->SampleMonitor();
        if (StatusLine() != L"Read just now") stat = Stat();
    }
    EXPECT_EQ(StatusLine(),
              L"Last read 0.0 s ago: the grid window's copy disagrees with the screen");
    EXPECT_EQ(stat,
              "STG00000000"
              "00\r\n");
    form->SampleMonitor();
    EXPECT_EQ(StatusLine(), L"Read just now");
    EXPECT_EQ(form->OwnBridge().Capture().bitStates[0], 0);
    EXPECT_EQ(RecordedSampling(),
              (std::vector<std::string>{
                  "sampling-stopped the grid window's copy disagrees with the screen",
                  "sampling-resumed"}));
}

// Never read since the program started: no age to give, only why.
TEST_F(FreshnessFixture, AMonitorNeverFoundHasNoAgeOnlyItsReason) {
    desktop.DestroyWindow(scene.frame);
    Start();
    form->SampleMonitor();
    now += 5000;
    form->SampleMonitor();
    EXPECT_EQ(StatusLine(), L"Not read yet: monitor not found");
    EXPECT_EQ(Stat(), "STM99999000" "00\r\n");
}

// Reading goes on beside an application that runs as administrator, and STAT flags it; STOP
// leaves the status line without an age that would stand still.
TEST_F(FreshnessFixture, StatFlagsAnElevatedApplicationWhileReadingGoesOn) {
    RaiseApplication(*this);
    Start();
    form->SampleMonitor();
    EXPECT_EQ(StatusLine(), L"Read just now");
    EXPECT_EQ(Stat(), "STR00000000" "10\r\n");
    Start();  // STOP
    EXPECT_EQ(StatusLine(), L"Not sampling");
}

}  // namespace
