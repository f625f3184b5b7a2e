// Running unattended: who is taken to be at the PC, START by itself, no box while nobody is
// there, and the line opened again by itself after it was lost, on a clock the tests step.
#include <gtest/gtest.h>

#include <memory>
#include <stdexcept>
#include <thread>
#include <string>
#include <vector>

#include "app/attendance.h"
#include "app/line_keeper.h"
#include "app/main_window.h"
#include "app/sampling_status.h"
#include "platform/clock.h"
#include "platform/exception_display.h"
#include "tests/app/test_files.h"
#include "tests/support/bridge/fake_desktop.h"
#include "tests/support/bridge/monitor_scene.h"
#include "tests/support/bridge/serial_services_double.h"
#include "ui/message_box.h"

namespace {

std::string Narrow(const std::wstring& s) { return std::string(s.begin(), s.end()); }

// ---- who is at the PC ----

struct AttendanceStep {
    const char* what;
    uint64_t at;                               // the clock
    std::optional<uint32_t> sinceLastInput;    // the session's idle time then
    bool ownInputEndsHere = false;             // the bridge's keys and clicks end at `at`
    bool unattended;
};

void RunSteps(Attendance& attendance, const std::vector<AttendanceStep>& steps) {
    for (const AttendanceStep& step : steps) {
        SCOPED_TRACE(step.what);
        if (step.ownInputEndsHere) attendance.OwnInputEnded(step.at);
        EXPECT_EQ(attendance.Update(step.at, step.sinceLastInput), step.unattended);
        EXPECT_EQ(attendance.Unattended(), step.unattended);
    }
}

TEST(Attendance, APersonIsTakenToBeThereUntilTheSessionIdlesForTheSetTime) {
    // And across the 32-bit clock's wrap, which the clock of attendance does not have.
    for (const uint64_t start : {uint64_t{1000}, uint64_t{0xFFFF0000}}) {
        SCOPED_TRACE(start);
        Attendance attendance(nullptr, 60'000, start);
        RunSteps(attendance,
                 {
                     {"started by a person, no input since", start + 1000, 900'000, false, false},
                     {"input a minute before the start is no sign", start + 59'999, 900'000,
                      false, false},
                     {"a minute after the start: nobody", start + 60'000, 900'000, false, true},
                     {"a person moves the mouse", start + 70'000, 100, false, false},
                     {"and leaves it for a minute", start + 129'900, 60'000, false, true},
                     {"the system does not say", start + 130'000, std::nullopt, false, true},
                 });
    }
}

TEST(Attendance, StartedByItselfNobodyIsThereUntilAPersonsInputComes) {
    Attendance attendance(nullptr, 60'000, 5000);
    attendance.StartedByItself(5000);
    RunSteps(attendance,
             {
                 {"the log-on typed before the start", 6000, 2000, false, true},
                 {"the bridge's own clicks (BTRV)", 9000, 10, true, true},
                 {"their input arriving a little late", 9400, 0, false, true},
                 {"a person's key after them", 9700, 100, false, false},
                 {"then nobody for the set time", 69'600, 60'000, false, true},
             });
    // A button pressed in this program's window is a person too.
    attendance.PersonActed(70'000);
    EXPECT_FALSE(attendance.Unattended());
    EXPECT_FALSE(attendance.Update(70'500, 60'900));
}

TEST(Attendance, WithTheIdleRuleOffOnlyAStartByItselfMeansNobody) {
    Attendance attendance(nullptr, 0, 0);
    RunSteps(attendance, {{"a day without input", 86'400'000, 86'400'000, false, false}});
    attendance.StartedByItself(86'400'000);
    RunSteps(attendance, {{"started by itself", 86'401'000, 86'401'000, false, true},
                          {"a person comes", 86'402'000, 5, false, false},
                          {"and goes for a day", 172'802'000, 86'400'000, false, false}});
}

TEST(Attendance, AFailureOpensABoxOnlyWhileSomeoneIsThere) {
    std::vector<std::string> boxes;
    Attendance attendance([&](const std::string& m) { boxes.push_back(m); }, 60'000, 0);
    attendance.Report("Device read error");
    EXPECT_EQ(boxes, std::vector<std::string>{"Device read error"});
    EXPECT_EQ(attendance.TakeUnshown(), std::nullopt);

    attendance.StartedByItself(1000);
    attendance.Report("first");
    attendance.Report("second");
    EXPECT_EQ(boxes.size(), 1u);
    EXPECT_EQ(attendance.TakeUnshown(), "second");
    EXPECT_EQ(attendance.TakeUnshown(), std::nullopt);
}

// ---- the line's return ----

TEST(LineKeeper, AttemptsComeAfterPausesThatGrowToThirtySecondsAndStayThere) {
    // And across the 32-bit clock's wrap, which the line's clock does not have.
    for (const uint64_t lostAt : {uint64_t{10'000}, uint64_t{0xFFFFF000}}) {
        SCOPED_TRACE(lostAt);
        LineKeeper line;
        EXPECT_FALSE(line.AttemptDue(lostAt));
        line.Lost(lostAt, L"14:02:11", L"Device read error");
        // Every attempt fails; the pause before each one, in seconds.
        std::vector<uint32_t> pauses;
        uint64_t now = lostAt;
        uint64_t last = lostAt;
        while (pauses.size() < 7) {
            now += 250;  // the timer's steps are finer than any pause
            if (!line.AttemptDue(now)) continue;
            pauses.push_back(static_cast<uint32_t>((now - last) / 1000));
            last = now;
            line.AttemptFailed(now, L"COM3 does not exist on this computer.");
        }
        EXPECT_EQ(pauses, (std::vector<uint32_t>{2, 4, 8, 15, 30, 30, 30}));
        EXPECT_EQ(line.FailedAttempts(), 7);
        line.Opened(now);
        EXPECT_FALSE(line.LineLost());
        EXPECT_FALSE(line.AttemptDue(now + 3'600'000));
    }
}

// A line that comes back and fails at once has not come back: its pauses go on growing rather
// than starting at 2 s again, so that such a port is not opened every 2 s for ever. A line that
// stayed a minute starts afresh; so does one after STOP.
TEST(LineKeeper, AShortLivedReturnCarriesThePausesOn) {
    struct Case {
        const char* name;
        uint32_t stays;  // how long each return lasts, in ms
        bool stop;       // STOP and START between the losses
        std::vector<uint32_t> pauses;
    };
    const Case cases[] = {
        {"fails at once", 100, false, {2, 4, 8, 15, 30, 30}},
        {"fails within the minute", 59'000, false, {2, 4, 8, 15, 30, 30}},
        {"stays a minute", 60'000, false, {2, 2, 2, 2, 2, 2}},
        {"STOP in between", 100, true, {2, 2, 2, 2, 2, 2}},
    };
    for (const Case& c : cases) {
        for (const uint64_t start : {uint64_t{10'000}, uint64_t{0xFFFF0000}}) {
            SCOPED_TRACE(std::string(c.name) + " from " + std::to_string(start));
            LineKeeper line;
            uint64_t now = start;
            line.Lost(now, L"14:02:11", L"Device read error");
            // Each attempt opens the port; the line fails again `stays` later.
            std::vector<uint32_t> pauses;
            uint64_t last = now;
            while (pauses.size() < c.pauses.size()) {
                now += 250;
                if (!line.AttemptDue(now)) continue;
                pauses.push_back((now - last) / 1000);
                line.Opened(now);
                for (uint64_t held = 1000; held <= c.stays; held += 1000) line.Held(now + held);
                now += c.stays;
                if (c.stop) {
                    line.Stopped();
                    line.Opened(now);
                }
                line.Lost(now, L"14:02:20", L"Device read error");
                last = now;
            }
            EXPECT_EQ(pauses, c.pauses);
        }
    }
}

TEST(LineKeeper, TheStatusSaysSinceWhenWhyAndWhenTheNextAttemptComes) {
    LineKeeper line;
    EXPECT_EQ(line.StatusText(0), L"");
    line.Lost(1000, L"14:02:11", L"Device read error");
    EXPECT_EQ(line.StatusText(1000), L"Line lost at 14:02:11 (Device read error); trying again in 2 s");
    EXPECT_EQ(line.StatusText(2001), L"Line lost at 14:02:11 (Device read error); trying again in 1 s");
    EXPECT_EQ(line.StatusText(3000), L"Line lost at 14:02:11 (Device read error); trying again now");
    // A second loss before it is back keeps the first time; the reason is the latest.
    line.Lost(3000, L"14:02:13", L"COM3 does not exist on this computer.");
    line.AttemptFailed(3000, L"COM3 is in use by another program.");
    EXPECT_EQ(line.StatusText(3000),
              L"Line lost at 14:02:11 (COM3 is in use by another program.); trying again in 4 s");
    line.Stopped();
    EXPECT_EQ(line.StatusText(3000), L"");
}

// ---- the main window ----

// A desktop whose window search fails: every tick then fails.
class FailingTickDesktop : public FakeDesktop {
  public:
    std::string failure;
    Wnd FindWindowByClass(const std::wstring& className) override {
        if (!failure.empty()) throw std::runtime_error(failure);
        return FakeDesktop::FindWindowByClass(className);
    }
};

class Unattended : public ::testing::Test {
  protected:
    Unattended() {
        ui::SetScreenSizeForTest(1920, 1080);
        ui::SetMessageDisplay([this](const std::wstring& text) { messages.push_back(text); });
        platform::SetClockForTest([this] { return now; });
        SetDesktopForTest(&desktop);
        desktop.msSinceLastInput = 3'600'000;
        serial.ports->AddPort(3);
    }
    ~Unattended() override {
        if (form) form->SetOnDestroy(nullptr);
        form.reset();
        platform::SetExceptionDisplay(nullptr);
        SetDesktopForTest(nullptr);
        platform::SetClockForTest(nullptr);
        ui::SetMessageDisplay(nullptr);
    }

    // A form over the doubles, created, with the program's exception display.
    MainWindow& Start(const std::string& settings = "", bool startOption = false) {
        WriteFile(folder.File("pelkan.ini"), settings);
        LaunchOptions launch;
        launch.start = startOption;
        launch.failureBox = [this](const std::string& m) { boxes.push_back(m); };
        form = std::make_unique<MainWindow>(serial.services, IniPath(), launch);
        platform::SetExceptionDisplay([this](const std::string& m) { form->ReportFailure(m); });
        form->Create();
        return *form;
    }
    // The clock moves on by `ms`; the line timer ticks every second meanwhile.
    void Pass(uint32_t ms) {
        for (uint32_t passed = 0; passed < ms; passed += 1000) {
            now += 1000;
            desktop.msSinceLastInput += 1000;
            form->ControlsForTest().lineTimer.Fire();
        }
    }
    MainWindowControls& Ui() { return form->ControlsForTest(); }
    std::wstring Status() {
        return Ui().lineStatusLabel.Visible() ? Ui().lineStatusLabel.Caption() : L"(hidden)";
    }
    std::wstring IniPath() const { return folder.File("pelkan.ini").wstring(); }
    // A command line through the packet; what the port sent for it.
    std::vector<std::string> Answer(const std::string& line) {
        const size_t before = serial.port->Sent().size();
        serial.packet->Receive(line);
        return {serial.port->Sent().begin() + static_cast<long>(before), serial.port->Sent().end()};
    }

    uint64_t now = 50'000;
    FakeDesktop desktop;
    TestFolder folder;
    SerialServicesDouble serial;
    std::unique_ptr<MainWindow> form;
    std::vector<std::wstring> messages;  // information and error boxes of the window
    std::vector<std::string> boxes;      // failure boxes
};

TEST_F(Unattended, TheOptionOrTheSettingPressesStartOnceTheWindowIsUp) {
    const struct {
        const char* what;
        std::string settings;
        bool option;
        bool starts;
    } cases[] = {
        {"--start", "", true, true},
        {"[Run] AutoStart=1", "[Run]\r\nAutoStart=1\r\n", false, true},
        {"AutoStart=0", "[Run]\r\nAutoStart=0\r\n", false, false},
        {"neither", "", false, false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        SerialServicesDouble fresh;
        fresh.ports->AddPort(3);
        WriteFile(folder.File("pelkan.ini"), c.settings);
        MainWindow f(fresh.services, IniPath(), LaunchOptions{c.option, nullptr});
        f.Create();
        // Not yet inside the creation: the window is not up then.
        EXPECT_FALSE(fresh.port->Open());
        EXPECT_EQ(f.ControlsForTest().autoStartTimer.Enabled(), c.starts);
        f.ControlsForTest().autoStartTimer.Fire();
        EXPECT_FALSE(f.ControlsForTest().autoStartTimer.Enabled());
        EXPECT_EQ(fresh.port->Open(), c.starts);
        EXPECT_EQ(f.ControlsForTest().startStopButton.Caption(), c.starts ? L"STOP" : L"START");
        EXPECT_EQ(f.Unattended(), c.starts);
        f.SetOnDestroy(nullptr);
    }
    EXPECT_TRUE(messages.empty());
}

TEST_F(Unattended, LaunchOptionsComeFromTheCommandLine) {
    EXPECT_TRUE(LaunchOptionsFrom({L"--start"}).start);
    EXPECT_TRUE(LaunchOptionsFrom({L"other", L"--start"}).start);
    EXPECT_FALSE(LaunchOptionsFrom({}).start);
    EXPECT_FALSE(LaunchOptionsFrom({L"--started", L"start", L"/start"}).start);
}

// Started by itself with the port not there yet (an adapter that comes up after the desktop):
// no "ComPort Open Error" box waits for anyone; the status says so and the port is tried again
// until it opens, and a command is then answered with nobody pressing anything.
TEST_F(Unattended, AStartByItselfKeepsTryingAPortThatIsNotThereYet) {
    Start("[COM]\r\nPortIndex=0\r\n", true);
    serial.ports->SetPortInUse(3, true);
    Ui().autoStartTimer.Fire();
    EXPECT_TRUE(messages.empty());
    EXPECT_TRUE(boxes.empty());
    EXPECT_EQ(Ui().startStopButton.Caption(), L"STOP");
    EXPECT_FALSE(serial.port->Open());
    const std::wstring status = Status();
    EXPECT_EQ(status.find(L"Line lost at "), 0u) << Narrow(status);
    EXPECT_NE(status.find(L"(COM3 is in use by another program.); trying again in 2 s"),
              std::wstring::npos)
        << Narrow(status);
    // The status takes the preview's top; nothing overlaps.
    EXPECT_EQ(Ui().gridPreview.Top(), Ui().lineStatusLabel.Top() + Ui().lineStatusLabel.Height());
    EXPECT_EQ(Ui().gridPreview.Top() + Ui().gridPreview.Height(), kGridPreviewTop + kGridPreviewHeight);

    Pass(6000);  // attempts at 2 s and 6 s
    EXPECT_EQ(serial.port->OpenAttempts(), 3);
    EXPECT_FALSE(serial.port->Open());
    serial.ports->SetPortInUse(3, false);
    Pass(7000);
    EXPECT_EQ(serial.port->OpenAttempts(), 3);
    Pass(1000);  // 8 s after the last
    EXPECT_TRUE(serial.port->Open());
    EXPECT_EQ(Status(), L"(hidden)");
    EXPECT_EQ(Ui().gridPreview.Top(), kGridPreviewTop);
    EXPECT_EQ(Answer("CPU\r\n"), std::vector<std::string>{"QL\r\n"});
    EXPECT_TRUE(boxes.empty());
    EXPECT_TRUE(messages.empty());
}

// Port 0 asks the person which port to open: with nobody there the question is not asked (it
// would wait for ever) and nothing is opened or tried again.
TEST_F(Unattended, PortZeroIsNotOpenedWhileNobodyIsThere) {
    Start("", true);
    serial.port->SetPromptAnswer(3);
    Ui().portBox.TypedByUser(L"COM0");
    Ui().autoStartTimer.Fire();
    Pass(60'000);
    EXPECT_EQ(serial.port->OpenAttempts(), 0);
    EXPECT_TRUE(messages.empty());
    EXPECT_TRUE(boxes.empty());
    const std::wstring status = Status();
    EXPECT_NE(status.find(L"Unattended at "), std::wstring::npos) << Narrow(status);
    EXPECT_NE(status.find(L": ComPort Open Error\nNo port was chosen."), std::wstring::npos)
        << Narrow(status);
    EXPECT_EQ(status.find(L"Line lost"), std::wstring::npos) << Narrow(status);
}

// A line that vanishes under the open port is closed and opened again by itself, for a person at
// the PC as for nobody; the box the serial layer showed the person is its own, and no retry opens
// another.
// A USB adapter that is not there at start-up, pulled while running and put back: the port is
// kept by its name, so the line is tried on that port alone, and comes back by itself each
// time the adapter is in, whatever the list showed when Pelkan started.
TEST_F(Unattended, AnAdapterPulledAndPutBackComesBackByItsName) {
    serial.ports->RemovePort(3);
    serial.ports->AddPort(1);  // another port, never to be opened in its place
    Start("[COM]\r\nPort=COM3\r\nPortIndex=0\r\n", true);
    EXPECT_EQ(Ui().portBox.Text(), L"COM3");
    Ui().autoStartTimer.Fire();
    EXPECT_FALSE(serial.port->Open());
    EXPECT_NE(Status().find(L"(COM3 does not exist on this computer.)"), std::wstring::npos)
        << Narrow(Status());
    serial.ports->AddPort(3);  // plugged in
    Pass(2000);
    ASSERT_TRUE(serial.port->Open());
    EXPECT_EQ(serial.port->ComNumber(), 3);
    EXPECT_EQ(Answer("CPU\r\n"), std::vector<std::string>{"QL\r\n"});

    // Pulled while running: the line fails, and the port is not there while the adapter is out.
    serial.port->FailLine("Device read error");
    serial.ports->RemovePort(3);
    Pass(1000);
    EXPECT_FALSE(serial.port->Open());
    Pass(14000);  // the tries meanwhile all fail
    EXPECT_FALSE(serial.port->Open());
    EXPECT_NE(Status().find(L"(COM3 does not exist on this computer.)"), std::wstring::npos)
        << Narrow(Status());
    serial.ports->AddPort(3);  // put back
    Pass(15000);
    ASSERT_TRUE(serial.port->Open());
    EXPECT_EQ(serial.port->ComNumber(), 3);
    EXPECT_EQ(Status(), L"(hidden)");
    EXPECT_EQ(Answer("CPU\r\n"), std::vector<std::string>{"QL\r\n"});
    EXPECT_TRUE(boxes.empty());
}

TEST_F(Unattended, AVanishedLineIsOpenedAgainByItselfWithTheBackOff) {
    for (const bool nobody : {false, true}) {
        SCOPED_TRACE(nobody ? "nobody at the PC" : "a person at the PC");
        SerialServicesDouble fresh;
        fresh.ports->AddPort(3);
        WriteFile(folder.File("pelkan.ini"), "");
        LaunchOptions launch{nobody, [this](const std::string& m) { boxes.push_back(m); }};
        MainWindow f(fresh.services, IniPath(), launch);
        f.Create();
        f.ControlsForTest().portBox.TypedByUser(L"COM3.");
        if (nobody)
            f.ControlsForTest().autoStartTimer.Fire();
        else
            f.ControlsForTest().startStopButton.Click();
        ASSERT_TRUE(fresh.port->Open());
        fresh.packet->Receive("CPU\r\n");
        ASSERT_EQ(fresh.port->Sent().size(), 1u);

        fresh.port->FailLine("Device read error");
        fresh.ports->SetPortInUse(3, true);  // the adapter is not back yet
        const int attemptsBefore = fresh.port->OpenAttempts();
        std::vector<uint32_t> attemptTimes;
        const uint64_t lostAt = now + 1000;
        for (int second = 1; second <= 70; ++second) {
            now += 1000;
            const int before = fresh.port->OpenAttempts();
            f.ControlsForTest().lineTimer.Fire();
            if (fresh.port->OpenAttempts() != before)
                attemptTimes.push_back(static_cast<uint32_t>((now - lostAt) / 1000));
            if (second == 1) {
                EXPECT_FALSE(fresh.port->Open()) << "closed at the first look";
                EXPECT_EQ(fresh.port->CloseCount(), 1);
                EXPECT_NE(f.ControlsForTest().lineStatusLabel.Caption().find(
                              L"(Device read error); trying again in 2 s"),
                          std::wstring::npos);
                EXPECT_FALSE(f.ControlsForTest().portBox.Enabled());
                fresh.packet->Receive("CPU\r\n");
                EXPECT_EQ(fresh.port->Sent().size(), 1u) << "nothing answered while it is lost";
            }
        }
        // Pauses of 2, 4, 8, 15 and 30 s after the loss.
        EXPECT_EQ(attemptTimes, (std::vector<uint32_t>{2, 6, 14, 29, 59}));
        EXPECT_EQ(fresh.port->OpenAttempts() - attemptsBefore, 5);
        EXPECT_TRUE(boxes.empty()) << boxes.front();
        EXPECT_TRUE(messages.empty()) << Narrow(messages.front());

        fresh.ports->SetPortInUse(3, false);
        for (int second = 0; second < 30 && !fresh.port->Open(); ++second) {
            now += 1000;
            f.ControlsForTest().lineTimer.Fire();
        }
        ASSERT_TRUE(fresh.port->Open());
        EXPECT_EQ(f.ControlsForTest().lineStatusLabel.Visible(), false);
        fresh.packet->Receive("CPU\r\n");
        EXPECT_EQ(fresh.port->Sent().size(), 2u);

        // STOP ends the keeping: a lost line is left alone and the port list is free again.
        fresh.port->FailLine("Device read error");
        now += 1000;
        f.ControlsForTest().lineTimer.Fire();
        f.ControlsForTest().startStopButton.Click();
        EXPECT_TRUE(f.ControlsForTest().portBox.Enabled());
        EXPECT_FALSE(f.ControlsForTest().lineStatusLabel.Visible());
        const int attemptsAtStop = fresh.port->OpenAttempts();
        now += 60'000;
        f.ControlsForTest().lineTimer.Fire();
        EXPECT_EQ(fresh.port->OpenAttempts(), attemptsAtStop);
        f.SetOnDestroy(nullptr);
    }
}

// Every box the bridge can open while it runs: "ComPort Open Error" at START, a tick that fails,
// and a failure the serial layer shows from its threads. With a person there each is a box as it
// always was; with nobody there none is, the status tells the latest and the bridge goes on.
TEST_F(Unattended, FailuresOpenBoxesOnlyWhileSomeoneIsThere) {
    for (const bool nobody : {false, true}) {
        SCOPED_TRACE(nobody ? "nobody at the PC" : "a person at the PC");
        messages.clear();
        boxes.clear();
        now += 1000;
        desktop.msSinceLastInput = 3'600'000;
        serial.ports->SetPortInUse(3, true);
        MainWindow& f = Start("[Run]\r\nUnattendedAfter=120\r\n");
        // The program was started by a person, who leaves it for two minutes, or does not.
        Pass(nobody ? 120'000 : 119'000);

        f.ControlsForTest().portBox.TypedByUser(L"COM3.");
        f.StartStop();
        EXPECT_EQ(f.Unattended(), nobody);
        EXPECT_EQ(messages.size(), nobody ? 0u : 1u);
        if (!messages.empty()) {
            EXPECT_EQ(messages[0], L"ComPort Open Error\nCOM3 is in use by another program.");
        }

        // A tick that fails, and a failure from one of the serial layer's threads.
        FailingTickDesktop failing;
        failing.failure = "bad_alloc";
        SetDesktopForTest(&failing);
        f.SampleMonitor();
        SetDesktopForTest(&desktop);
        std::thread([] { platform::ShowExceptionMessage("Unknown exception in a serial thread"); })
            .join();
        if (nobody) {
            EXPECT_TRUE(boxes.empty());
            now += 1000;
            f.KeepLine();
            const std::wstring status = Status();
            EXPECT_NE(status.find(L"Line lost at "), std::wstring::npos) << Narrow(status);
            EXPECT_NE(status.find(L"Unattended at "), std::wstring::npos) << Narrow(status);
            EXPECT_NE(status.find(L": Unknown exception in a serial thread"), std::wstring::npos)
                << Narrow(status);
        } else {
            EXPECT_EQ(boxes, (std::vector<std::string>{"bad_alloc",
                                                       "Unknown exception in a serial thread"}));
        }
        f.StartStop();
        EXPECT_EQ(Status(), L"(hidden)") << "STOP clears what was kept";
        serial.ports->SetPortInUse(3, false);
        form->SetOnDestroy(nullptr);
        platform::SetExceptionDisplay(nullptr);
        form.reset();
    }
}

// Started by itself beside an application just opened, its first-device field empty: the tick
// types X000 and Enter there. The session counts those keys as input, but they are the program's
// own, as every key, click and cursor move it synthesises: nobody is there still, and a failure a
// second later opens no box.
TEST_F(Unattended, TheProgramsOwnInputFromAnyPathIsNoPersons) {
    MonitorScene scene(desktop);
    desktop.Get(scene.field).text.clear();
    Start("[COM]\r\nPortIndex=0\r\n", true);
    Ui().autoStartTimer.Fire();
    ASSERT_TRUE(form->Unattended());
    Pass(1000);
    form->SampleMonitor();
    ASSERT_EQ(scene.acceptedNames, std::vector<std::wstring>{L"X000"}) << "the tick's Enter";
    Pass(1000);
    EXPECT_TRUE(form->Unattended());
    form->ReportFailure("Device read error");
    EXPECT_TRUE(boxes.empty());
    // A person's key after that is a person.
    Pass(2000);
    desktop.msSinceLastInput = 100;
    form->KeepLine();
    EXPECT_FALSE(form->Unattended());
}

// ---- however long the program runs ----

constexpr uint64_t kDayMs = 86'400'000;

// The session's input as the system reports it: its time is a 32-bit tick count, so the idle time
// the program reads is the true one modulo 2^32.
class LongRun : public Unattended {
  protected:
    void InputAt(uint64_t t) { lastInput = t; }
    // The line timer looks at `t`.
    void LookAt(uint64_t t) {
        now = t;
        desktop.msSinceLastInput = static_cast<uint32_t>(now - lastInput);
        form->ControlsForTest().lineTimer.Fire();
    }
    // Started by a person (START pressed) or by itself, five minutes' idle rule, the line open.
    MainWindow& StartRun(bool byItself) {
        now = 50'000;
        lastInput = 0;
        desktop.msSinceLastInput = static_cast<uint32_t>(now - lastInput);
        MainWindow& f = Start("[COM]\r\nPortIndex=0\r\n[Run]\r\nUnattendedAfter=300\r\n",
                              byItself);
        if (byItself)
            Ui().autoStartTimer.Fire();
        else
            Ui().startStopButton.Click();
        EXPECT_TRUE(serial.port->Open());
        return f;
    }
    // Hours of READ and STAT alone: no key or click of the program's own, nobody at the PC.
    void ReadAndStatUntil(uint64_t end) {
        for (uint64_t t = now + 3'600'000; t <= end; t += 3'600'000) {
            LookAt(t);
            Answer("READ\r\n");
            Answer("STAT\r\n");
        }
    }
    void Stop() {
        form->SetOnDestroy(nullptr);
        platform::SetExceptionDisplay(nullptr);
        form.reset();
    }
    uint64_t lastInput = 0;
};

// A person who comes after days of READ and STAT alone is there at once, and a failure then
// opens a box for them, however long the program has run: the time before which input is not a
// person's (the start) never wraps into the future.
TEST_F(LongRun, APersonIsSeenAfterAnyLengthOfRun) {
    for (const uint64_t days : {1u, 24u, 25u, 30u, 45u, 60u}) {
        SCOPED_TRACE(std::to_string(days) + " days");
        boxes.clear();
        MainWindow& f = StartRun(false);
        ReadAndStatUntil(days * kDayMs);
        EXPECT_TRUE(f.Unattended()) << "nobody for hours";
        InputAt(now + 60'000);
        LookAt(now + 60'500);
        EXPECT_FALSE(f.Unattended());
        f.ReportFailure("Device read error");
        EXPECT_EQ(boxes, std::vector<std::string>{"Device read error"});
        Stop();
    }
}

// Started by a person or by itself, 60 days with a person at the PC for a while each day: they
// are there each time they come, and nobody is five minutes after they go. After their last day
// nobody comes: the system's idle time wrapping at 2^32 ms (49.7 days) makes no person of the
// input it already reported.
TEST_F(LongRun, APersonWhoComesEveryDayIsNeverTakenForNobody) {
    for (const bool byItself : {false, true}) {
        SCOPED_TRACE(byItself ? "started by itself" : "started by a person");
        MainWindow& f = StartRun(byItself);
        for (uint64_t day = 1; day <= 60; ++day) {
            SCOPED_TRACE("day " + std::to_string(day));
            ReadAndStatUntil(day * kDayMs);
            InputAt(now + 1000);
            LookAt(now + 2000);
            EXPECT_FALSE(f.Unattended());
            InputAt(now + 120'000);  // and leaves two minutes later
            LookAt(now + 121'000);
            EXPECT_FALSE(f.Unattended());
            LookAt(lastInput + 300'000);
            EXPECT_TRUE(f.Unattended());
        }
        // Nobody after day 60: looks at the wrap of the idle time and around it.
        const uint64_t wrap = lastInput + (uint64_t{1} << 32);
        for (const uint64_t t : {wrap - 1000, wrap, wrap + 1, wrap + 1000, wrap + 299'000,
                                 wrap + (uint64_t{1} << 32) + 10}) {
            LookAt(t);
            EXPECT_TRUE(f.Unattended()) << "at " << t - lastInput << " ms after the last input";
        }
        Stop();
    }
}

// Every other comparison of two times the bridge makes, each with a moment the 32-bit clock
// would get wrong: a gap of more than 2^31 ms (24.8 days) between the two, or of 2^32 ms (49.7
// days) and a little. Such gaps come when nothing looks for a long time: the timer stopped, or
// the PC asleep.
TEST(LongRunClocks, EveryTimeComparisonHoldsPastTheWrap) {
    constexpr uint64_t k2To32 = uint64_t{1} << 32;
    const uint64_t start = 5 * kDayMs;
    const struct {
        const char* what;
        uint64_t gap;  // from the earlier time to the look
    } gaps[] = {{"25 days", 25 * kDayMs},
                {"2^32 ms and a second", k2To32 + 1000},
                {"2^32 ms and half an hour", k2To32 + 1'800'000},
                {"60 days", 60 * kDayMs}};
    for (const auto& g : gaps) {
        SCOPED_TRACE(g.what);
        {
            SCOPED_TRACE("the age of a reading first looked at again after STOP and START");
            SamplingFreshness freshness;
            freshness.TickEnded(TickResult::Sampled, 0, start);
            EXPECT_EQ(freshness.At(start + 100, false, false).ageTenths, 1u);
            freshness.Stopped();
            EXPECT_EQ(freshness.At(start + g.gap, false, false).ageTenths, kAgeSaturatedTenths);
        }
        {
            SCOPED_TRACE("a lost line's next attempt, after the PC slept");
            LineKeeper line;
            line.Lost(start, L"14:02:11", L"Device read error");
            EXPECT_FALSE(line.AttemptDue(start + 1000));
            EXPECT_TRUE(line.AttemptDue(start + g.gap));
            EXPECT_EQ(line.StatusText(start + g.gap),
                      L"Line lost at 14:02:11 (Device read error); trying again now");
        }
    }
}

}  // namespace
