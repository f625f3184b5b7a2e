// The host build's own desktop: a bridge built for the host runs on it, finds no monitor and
// says so, and nothing it asks of the desktop copies, clicks or types anything.
#include "app/absent_desktop.h"

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "app/main_window.h"
#include "tests/app/test_files.h"
#include "tests/support/bridge/serial_services_double.h"
#include "ui/message_box.h"

namespace {

// With no desktop of a test in place, the host program's ticks find no monitor (not a locked
// screen), STAT says so, and the commands that act on the monitor are still answered.
TEST(AbsentDesktop, TheHostProgramRunsOnItAndReportsTheMonitorNotFound) {
    SetDesktopForTest(nullptr);
    ASSERT_NE(dynamic_cast<AbsentDesktop*>(&SystemDesktop()), nullptr);

    TestFolder folder;
    ui::SetScreenSizeForTest(1920, 1080);
    std::vector<std::wstring> messages;
    ui::SetMessageDisplay([&](const std::wstring& text) { messages.push_back(text); });
    SerialServicesDouble serial;
    serial.ports->AddPort(1);
    serial.port->SetComNumber(1);
    serial.port->SetOpen(true);
    auto form = std::make_unique<MainWindow>(serial.services, folder.File("pelkan.ini").wstring());
    form->Create();
    form->ControlsForTest().startStopButton.Click();

    form->SampleMonitor();
    form->SampleMonitor();
    EXPECT_EQ(form->ControlsForTest().samplingStatusLabel.Caption(),
              L"Not read yet: monitor not found");
    for (const char* line : {"STAT\r\n", "BTRV X003\r\n", "DEVN X100\r\n"})
        form->OnCommandLine(line);
    EXPECT_EQ(serial.port->Sent(),
              (std::vector<std::string>{"STM99999000" "00\r\n", "OK\r\n", "OK\r\n"}));

    form->Destroy();
    form.reset();
    ui::SetMessageDisplay(nullptr);
}

// What needs a screen, a cursor or the system's input fails and leaves the caller's data as it
// was, for a window a caller names as for none.
TEST(AbsentDesktop, CopiesNothingAndActsOnNothing) {
    AbsentDesktop desktop;
    const ui::Color kUntouched{1, 2, 3};
    for (const Wnd wnd : {kNoWnd, Wnd{0x1234}}) {
        SCOPED_TRACE(wnd);
        ui::Bitmap copy(8, 4);
        copy.Fill(kUntouched);
        EXPECT_FALSE(desktop.CaptureScreen(0, 0, copy));
        EXPECT_FALSE(desktop.CaptureWindow(wnd, copy));
        EXPECT_EQ(copy.Pixel(7, 3), kUntouched);

        DesktopRect rect{1, 2, 3, 4};
        EXPECT_FALSE(desktop.GetWindowRect(wnd, rect));
        EXPECT_EQ(rect, (DesktopRect{1, 2, 3, 4}));
        EXPECT_FALSE(desktop.WindowsOver(wnd));
        EXPECT_FALSE(desktop.GetWindowDpi(wnd));
        EXPECT_FALSE(desktop.IsWindowVisible(wnd));
        EXPECT_EQ(desktop.GetRootWindow(wnd), kNoWnd);

        EXPECT_FALSE(desktop.SetForegroundWindow(wnd));
        EXPECT_FALSE(desktop.RequestForeground(wnd));
        EXPECT_FALSE(desktop.FocusWindow(wnd));
        EXPECT_TRUE(desktop.SendSetText(wnd, L"X100"));  // a window that is not there: no refusal
        EXPECT_EQ(desktop.SendGetText(wnd, 20), std::wstring());
    }
    EXPECT_FALSE(desktop.ClickAt({10, 10}));
    DesktopPoint cursor{5, 6};
    EXPECT_FALSE(desktop.GetCursorPos(cursor));
    EXPECT_EQ(cursor, (DesktopPoint{5, 6}));
    EXPECT_EQ(desktop.WindowFromPoint({10, 10}), kNoWnd);
    EXPECT_TRUE(desktop.TopLevelWindows().empty());
    EXPECT_EQ(desktop.RefusedSends(), 0u);
    EXPECT_FALSE(desktop.MillisecondsSinceLastInput());
}

}  // namespace
