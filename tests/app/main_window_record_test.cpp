// The main window running unattended: the system kept awake between START and STOP, the record
// of a session, and a kept position on a monitor that is gone.
#include <gtest/gtest.h>

#include <chrono>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include "app/event_record.h"
#include "app/main_window.h"
#include "app/screen_placement.h"
#include "platform/exception_display.h"
#include "platform/execution_state.h"
#include "tests/app/test_files.h"
#include "tests/support/bridge/serial_services_double.h"
#include "ui/message_box.h"

namespace {

constexpr uint32_t kAwake = platform::kEsContinuous | platform::kEsSystemRequired;
constexpr uint32_t kLetGo = platform::kEsContinuous;

class UnattendedTest : public ::testing::Test {
  protected:
    UnattendedTest() {
        ui::SetScreenSizeForTest(1920, 1080);
        ui::SetMessageDisplay([this](const std::wstring& text) { messages.push_back(text); });
        platform::SetExecutionStateForTest([this](uint32_t flags) { requests.push_back(flags); });
        serial.ports->AddPort(3);
    }
    ~UnattendedTest() override {
        ui::SetMessageDisplay(nullptr);
        platform::SetExecutionStateForTest(nullptr);
        SetMonitorWorkAreasForTest(std::nullopt);
    }
    MainWindow& Start() {
        form = std::make_unique<MainWindow>(serial.services, folder.File("pelkan.ini").wstring());
        form->Create();
        return *form;
    }
    // The record's lines without their time, which each line must begin with.
    std::vector<std::string> RecordedEvents(const std::filesystem::path& file) {
        std::vector<std::string> events;
        std::string text = ReadFile(file);
        for (size_t from = 0, end; (end = text.find("\r\n", from)) != std::string::npos;
             from = end + 2) {
            const std::string line = text.substr(from, end - from);
            EXPECT_TRUE(StartsWithRecordStamp(line)) << line;
            events.push_back(line.substr(kRecordStampLength));
        }
        EXPECT_TRUE(text.ends_with("\r\n"));
        return events;
    }

    TestFolder folder;
    SerialServicesDouble serial;
    std::unique_ptr<MainWindow> form;
    std::vector<std::wstring> messages;
    std::vector<uint32_t> requests;
};

// The display is kept on with the system, so that no screen saver locks the session and no
// Modern Standby suspends the PC while nobody is there; "[Run] KeepDisplayOn=0" lets it turn off.
TEST_F(UnattendedTest, TheSystemAndTheDisplayAreKeptAwakeFromStartToStop) {
    const struct {
        std::string file;
        uint32_t awake;
    } cases[] = {
        {"", kAwake | platform::kEsDisplayRequired},
        {"[Run]\r\nKeepDisplayOn=1\r\n", kAwake | platform::kEsDisplayRequired},
        {"[Run]\r\nKeepDisplayOn=0\r\n", kAwake},
        {"[Run]\r\nKeepDisplayOn=no\r\n", kAwake | platform::kEsDisplayRequired},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.file);
        WriteFile(folder.File("pelkan.ini"), c.file);
        requests.clear();
        MainWindow& f = Start();
        EXPECT_TRUE(requests.empty());  // a window that waits for START keeps nothing awake
        f.StartStop();
        EXPECT_EQ(requests, std::vector<uint32_t>{c.awake});
        f.StartStop();
        EXPECT_EQ(requests, (std::vector<uint32_t>{c.awake, kLetGo}));
        // A port that cannot be opened still leaves the monitor sampled: the run holds it all
        // the same.
        serial.port->FailNextOpen("COM3 is in use by another program.");
        f.StartStop();
        EXPECT_EQ(requests, (std::vector<uint32_t>{c.awake, kLetGo, c.awake}));
        // Ending the program while running lets go; the window's end asks nothing more.
        form->Destroy();
        form.reset();
        EXPECT_EQ(requests, (std::vector<uint32_t>{c.awake, kLetGo, c.awake, kLetGo}));
    }
}

TEST_F(UnattendedTest, EndingWhileStoppedAsksNothing) {
    MainWindow& f = Start();
    f.StartStop();
    f.StartStop();
    form->Destroy();
    form.reset();
    EXPECT_EQ(requests, (std::vector<uint32_t>{kAwake | platform::kEsDisplayRequired, kLetGo}));
}

TEST_F(UnattendedTest, TheRecordHoldsASessionBesideTheSettingsFile) {
    MainWindow& f = Start();
    f.StartStop();
    serial.packet->Receive("CPU\r\n");
    serial.packet->Receive("READ\r\n");
    serial.packet->Receive("XYZ\r\n");
    f.StartStop();
    serial.port->FailNextOpen("COM3 is in use by another program.");
    f.StartStop();
    form->Destroy();
    form.reset();  // the record's writer puts in what is queued before it ends

    const std::vector<std::string>& sent = serial.port->Sent();
    ASSERT_EQ(sent.size(), 3u);
    ASSERT_TRUE(sent[1].size() > 20);  // READ's words
    EXPECT_EQ(RecordedEvents(folder.File("pelkan.log")),
              (std::vector<std::string>{
                  "start COM3.",
                  "port-opened COM3",
                  "command CPU",
                  "reply " + VisibleBytes(sent[0]),
                  "command READ",
                  "reply " + VisibleBytes(sent[1]),
                  "command XYZ",
                  "reply ??",
                  "stop",
                  "start COM3.",
                  "failure ComPort Open Error: COM3 is in use by another program.",
                  "stop the program ends",
              }));
}

// A failure shown in a box, from any thread (the serial layer's read error comes from its
// dispatcher's), is recorded as the box says it; after the window is gone one reaches nothing.
TEST_F(UnattendedTest, FailuresShownAreRecorded) {
    std::vector<std::string> shown;
    platform::SetExceptionDisplay([&](const std::string& message) { shown.push_back(message); });
    MainWindow& f = Start();
    f.StartStop();
    std::thread([] { platform::ShowExceptionMessage("Device read error"); }).join();
    f.StartStop();
    form.reset();
    platform::ShowExceptionMessage("after the end");
    platform::SetExceptionDisplay(nullptr);
    EXPECT_EQ(shown, (std::vector<std::string>{"Device read error", "after the end"}));
    EXPECT_EQ(RecordedEvents(folder.File("pelkan.log")),
              (std::vector<std::string>{"start COM3.", "port-opened COM3",
                                        "failure Device read error", "stop"}));
}

TEST_F(UnattendedTest, TheSettingsFileTurnsTheRecordOffOrMovesIt) {
    struct Case {
        const char* name;
        std::string keys;
        const char* file;  // where the record is; null: nowhere
    };
    const Case cases[] = {
        {"off", "[Log]\r\nEnabled=0\r\n", nullptr},
        {"moved", "[Log]\r\nPath=bridge-record.txt\r\n", "bridge-record.txt"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        WriteFile(folder.File("pelkan.ini"), c.keys);
        MainWindow& f = Start();
        f.StartStop();
        f.StartStop();
        form->Destroy();
        form.reset();
        EXPECT_FALSE(std::filesystem::exists(folder.File("pelkan.log")));
        if (c.file) {
            EXPECT_EQ(RecordedEvents(folder.File(c.file)),
                      (std::vector<std::string>{"start COM3.", "port-opened COM3", "stop"}));
        }
    }
}

// A record whose older file cannot be replaced stays within its bound, and the window says so
// under the grid preview after the next tick, once, for as long as it lasts.
TEST_F(UnattendedTest, ARecordThatCannotRollOverIsToldInTheWindow) {
    WriteFile(folder.File("pelkan.ini"), "[Log]\r\nMaxKB=4\r\n");
    std::filesystem::create_directories(folder.File("pelkan.old.log"));
    WriteFile(folder.File("pelkan.old.log") / "held", "x");
    MainWindow& f = Start();
    f.StartStop();
    const ui::Label& notice = f.ControlsForTest().noticeLabel;
    const std::wstring said =
        L"The older record file cannot be replaced: the record starts "
        L"again, the lines before are lost (" +
        folder.File("pelkan.old.log").wstring() + L")";
    for (int i = 0; i < 300; ++i) serial.packet->Receive("CPU\r\n");
    for (int i = 0; i < 100 && notice.Caption() != said; ++i) {
        std::this_thread::sleep_for(std::chrono::milliseconds(50));
        f.SampleMonitor();
    }
    EXPECT_EQ(notice.Caption(), said);
    EXPECT_TRUE(notice.Visible());
    f.StartStop();
    form->Destroy();
    form.reset();
    EXPECT_LE(std::filesystem::file_size(folder.File("pelkan.log")), 4096u);
    EXPECT_EQ(serial.port->Sent().size(), 300u);
}

// A laptop undocked: the window was last on a monitor to the left of the primary.
TEST_F(UnattendedTest, AKeptPositionOnAMonitorThatIsGoneComesOntoThePrimary) {
    SetMonitorWorkAreasForTest(std::vector<DesktopRect>{{0, 0, 1920, 1040}});
    struct Case {
        const char* name;
        std::string keys;
        int left, top;  // -1: centred; -2: at the work area's far edge
    };
    const Case cases[] = {
        {"gone to the left", "[Form]\r\nLeft=-900\r\nTop=-100\r\n", 0, 0},
        // Held inside the int range when read: the window's edges would overflow it.
        {"at the int limits", "[Form]\r\nLeft=2147483647\r\nTop=-2147483648\r\n", -2, 0},
        {"at the other int limits", "[Form]\r\nLeft=-2147483648\r\nTop=2147483647\r\n", 0, -2},
        {"only Left kept, gone", "[Form]\r\nLeft=-900\r\n", 0, -1},
        {"on the primary", "[Form]\r\nLeft=300\r\nTop=200\r\n", 300, 200},
        {"nothing kept", "", -1, -1},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        WriteFile(folder.File("pelkan.ini"), c.keys);
        MainWindow& f = Start();
        EXPECT_EQ(f.ScreenLeft(), c.left == -1   ? (1920 - f.OuterWidth()) / 2
                                  : c.left == -2 ? 1920 - f.OuterWidth()
                                                 : c.left);
        EXPECT_EQ(f.ScreenTop(), c.top == -1   ? (1080 - f.OuterHeight()) / 2
                                 : c.top == -2 ? 1040 - f.OuterHeight()
                                               : c.top);
        f.SetOnDestroy(nullptr);  // the file stays as given
        form.reset();
    }
}

}  // namespace
