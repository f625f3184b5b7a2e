// The main window's start-up and shut-down with the settings file, "START"/"STOP", the settings
// page and the FX mode captions, over the in-memory serial services.
#include "app/main_window.h"

#include <gtest/gtest.h>

#include <memory>
#include <vector>

#include "app/bridge.h"
#include "platform/exception_display.h"
#include "tests/app/test_files.h"
#include "tests/support/bridge/fake_desktop.h"
#include "tests/support/bridge/serial_services_double.h"
#include "ui/message_box.h"

namespace {

// Each wide character becomes one char on its own, so only ASCII text comes through as written; it
// serves for trace labels and failure messages built from key names and reasons.
std::string Narrow(const std::wstring& s) { return std::string(s.begin(), s.end()); }

// Each test gets its own folder for the settings file, its own in-memory serial services, a 1920 x
// 1080 screen and a list of the message boxes the window shows instead of real boxes.
class MainWindowTest : public ::testing::Test {
  protected:
    // The screen size is set before any window exists, so the centring expected below is always
    // worked out from 1920 and 1080.
    MainWindowTest() {
        ui::SetScreenSizeForTest(1920, 1080);
        // Boxes land in `messages` in the order shown; tests compare the whole list, so an extra
        // box fails them as surely as a missing one.
        ui::SetMessageDisplay([this](const std::wstring& text) { messages.push_back(text); });
    }
    // The display hook captures `this`; clearing it keeps a later test from calling into a fixture
    // that no longer exists.
    ~MainWindowTest() override { ui::SetMessageDisplay(nullptr); }

    // A form over the doubles, created (StartUp has run).
    MainWindow& Start() {
        // The form is kept in `form` so that Close and the fixture's end work on the same window
        // the test drove.
        form = std::make_unique<MainWindow>(serial.services, IniPath());
        // Create is what reads the settings file and fills the port list; a window that is only
        // constructed still shows its designer texts, as the first test checks.
        form->Create();
        return *form;
    }
    // ShutDown runs; the object stays for inspection.
    void Close() { form->Destroy(); }
    // The settings file lies in the per-test folder, so no test reads another's file.
    std::wstring IniPath() const { return folder.File("pelkan.ini").wstring(); }

    TestFolder folder;
    SerialServicesDouble serial;
    // Declared after `serial` and `folder`, it is destroyed before them, while the services it was
    // built over still exist.
    std::unique_ptr<MainWindow> form;
    std::vector<std::wstring> messages;
};

// Only the constructor runs here: these are the captions, sizes and states before any settings
// file is read or any port listed.
TEST_F(MainWindowTest, ControlsStartWithTheirCaptionsAndTexts) {
    MainWindow f(serial.services, IniPath());
    EXPECT_EQ(f.Caption(), L"Pelkan 1.02");
    EXPECT_EQ(f.ClientWidth(), 248);
    EXPECT_EQ(f.ClientHeight(), 460);
    EXPECT_EQ(f.ControlsForTest().mainPage.Caption(), L" メイン");
    EXPECT_EQ(f.ControlsForTest().settingsPage.Caption(), L" 設定");
    EXPECT_EQ(f.ControlsForTest().pages.ActivePage(), &f.ControlsForTest().mainPage);
    EXPECT_EQ(f.ControlsForTest().portBox.Text(), L"ComboBox1");
    EXPECT_EQ(f.ControlsForTest().startStopButton.Caption(), L"START");
    EXPECT_EQ(f.ControlsForTest().samplingStatusLabel.Caption(), L"Not sampling");
    EXPECT_EQ(f.ControlsForTest().toggleButton.Caption(), L"反転");
    EXPECT_EQ(f.ControlsForTest().changeFirstButton.Caption(), L"先頭変更");
    EXPECT_EQ(f.ControlsForTest().applySettingsButton.Caption(), L"更新");
    EXPECT_EQ(f.ControlsForTest().defaultSettingsButton.Caption(), L"規定値に戻す");
    EXPECT_EQ(f.ControlsForTest().scaleLabel.Caption(), L"全体の尺度：");
    EXPECT_FALSE(f.ControlsForTest().fxModeBox.Enabled());
    EXPECT_FALSE(f.ControlsForTest().fxModeBox.TabStop());
    EXPECT_EQ(f.ControlsForTest().changedDeviceEdit.EffectiveFont(),
              (ui::Font{L"Tahoma", 35, true}));
    EXPECT_EQ(f.ControlsForTest().changedStateEdit.EffectiveFont(),
              (ui::Font{L"Tahoma", 35, true}));
    EXPECT_EQ(f.ControlsForTest().changedDeviceEdit.TextAlignment(), ui::Alignment::Center);
    EXPECT_EQ(f.ControlsForTest().firstDeviceEdit.EffectiveFont(), ui::Font::Points(L"Tahoma", 8));
    // All six capture fields are right-aligned and sit inside the capture group, which the
    // page-layout test then walks into.
    for (ui::Edit* e : {&f.ControlsForTest().scaleEdit, &f.ControlsForTest().captWEdit,
                        &f.ControlsForTest().captHEdit, &f.ControlsForTest().captLEdit,
                        &f.ControlsForTest().pickXEdit, &f.ControlsForTest().pickYEdit}) {
        EXPECT_EQ(e->TextAlignment(), ui::Alignment::Right);
        EXPECT_EQ(e->Parent(), &f.ControlsForTest().captureGroup);
    }
    EXPECT_EQ(f.ControlsForTest().gridPreview.Width(), 225);
    EXPECT_EQ(f.ControlsForTest().gridPreview.Height(), 170);
    // The sampling timer ticks every 250 ms, but only after START enables it.
    EXPECT_EQ(f.ControlsForTest().sampleTimer.Interval(), 250u);
    EXPECT_FALSE(f.ControlsForTest().sampleTimer.Enabled());
    // Before START the packet neither answers nor has a fixed size; the START test shows it waits
    // for a line end instead.
    EXPECT_FALSE(serial.packet->Enabled());
    EXPECT_EQ(serial.packet->PacketSize(), 0);
}

// Every control of a page lies inside that page, and a hit test at a control's centre finds it.
TEST_F(MainWindowTest, ControlsLieInsideTheirPageAndAreFoundThere) {
    MainWindow& f = Start();
    for (ui::TabSheet* page : {&f.ControlsForTest().mainPage, &f.ControlsForTest().settingsPage}) {
        // Each page is made active first, so the hit tests below run against the page a user would
        // see.
        f.ControlsForTest().pages.SetActivePageIndex(page->PageIndex());
        // An explicit stack walks the tree depth-first, so controls nested in a group box are
        // checked against the page as well.
        std::vector<ui::Control*> pending(page->Children().begin(), page->Children().end());
        while (!pending.empty()) {
            ui::Control* c = pending.back();
            pending.pop_back();
            for (ui::Control* child : c->Children()) pending.push_back(child);
            ui::Rect inPage = c->BoundsInForm();
            ui::Rect pageRect = page->BoundsInForm();
            EXPECT_GE(inPage.left, pageRect.left);
            EXPECT_GE(inPage.top, pageRect.top);
            EXPECT_LE(inPage.Right(), pageRect.Right());
            EXPECT_LE(inPage.Bottom(), pageRect.Bottom());
            // Group boxes are left out of the hit test because their centre may fall on a control
            // inside them, and hidden controls cannot be hit at all.
            if (c->Kind() == ui::ControlKind::GroupBox || !c->Visible()) continue;
            // The centre uses integer halves, e.g. a control at left 10 with width 25 is probed at
            // x = 22.
            EXPECT_EQ(f.ControlAt(inPage.left + inPage.width / 2, inPage.top + inPage.height / 2),
                      c)
                << std::string(c->Name().begin(), c->Name().end());
        }
    }
}

// The notice, hidden while there is nothing to say, takes the grid preview's foot while it shows
// and gives it back afterwards.
TEST_F(MainWindowTest, TheNoticeTakesThePreviewsFootOnlyWhileItShows) {
    MainWindow& f = Start();
    MainWindowControls& ui = f.ControlsForTest();
    EXPECT_FALSE(ui.noticeLabel.Visible());
    // Non-empty text makes the notice visible and shrinks the preview so that the two meet edge to
    // edge.
    f.ShowNotice(L"A dialog of the application waits: 保存?");
    ASSERT_TRUE(ui.noticeLabel.Visible());
    EXPECT_EQ(ui.gridPreview.Bounds().Bottom(), ui.noticeLabel.Top());
    // Hitting each at its own centre shows the notice does not lie over the preview or under it.
    for (ui::Control* c : {static_cast<ui::Control*>(&ui.noticeLabel),
                           static_cast<ui::Control*>(&ui.gridPreview)}) {
        const ui::Rect r = c->BoundsInForm();
        EXPECT_EQ(f.ControlAt(r.left + r.width / 2, r.top + r.height / 2), c);
    }
    // An empty text is what hides the notice; the preview then gets back the 170 pixels it was
    // constructed with.
    f.ShowNotice(L"");
    EXPECT_FALSE(ui.noticeLabel.Visible());
    EXPECT_EQ(ui.gridPreview.Height(), 170);
}

// The status line sits under the pages, inside the window at its size, and is seen on both pages.
TEST_F(MainWindowTest, TheStatusLineLiesUnderThePagesOnBoth) {
    MainWindow& f = Start();
    MainWindowControls& ui = f.ControlsForTest();
    // A long status text is used so the bounds checks below also cover the longest line the window
    // writes.
    f.ShowSamplingStatus(L"Last read 59 min 59 s ago: geometry does not match the grid");
    const ui::Rect line = ui.samplingStatusLabel.BoundsInForm();
    EXPECT_GE(line.top, ui.pages.BoundsInForm().Bottom());
    EXPECT_GE(line.left, 0);
    EXPECT_LE(line.Right(), f.ClientWidth());
    EXPECT_LE(line.Bottom(), f.ClientHeight());
    // The status label belongs to neither page, so switching pages must leave it hittable at the
    // same place.
    for (ui::TabSheet* page : {&ui.mainPage, &ui.settingsPage}) {
        ui.pages.SetActivePageIndex(page->PageIndex());
        EXPECT_EQ(f.ControlAt(line.left + line.width / 2, line.top + line.height / 2),
                  &ui.samplingStatusLabel);
    }
    EXPECT_EQ(ui.samplingStatusLabel.Caption(),
              L"Last read 59 min 59 s ago: geometry does not match the grid");
}

TEST_F(MainWindowTest, StartWithoutSettingsFileUsesTheDefaults) {
    serial.ports->AddPort(1);
    serial.ports->AddPort(3);
    serial.ports->AddPort(12);
    // Ports past COM32 are listed too, and so is port 3 although it is in use.
    serial.ports->AddPort(33);  // beyond COM32
    serial.ports->SetPortInUse(3, true);
    MainWindow& f = Start();

    // The list is the ports the system names, in use or not; none is opened to find them.
    EXPECT_TRUE(serial.ports->Probed().empty());
    EXPECT_EQ(serial.port->OpenCount(), 0);
    // Each entry is the port's name with a trailing full stop, in the order the system named them.
    EXPECT_EQ(f.ControlsForTest().portBox.Items(),
              (std::vector<std::wstring>{L"COM1.", L"COM3.", L"COM12.", L"COM33."}));
    // With no settings file the first entry is selected and its name becomes the box text.
    EXPECT_EQ(f.ControlsForTest().portBox.ItemIndex(), 0);
    EXPECT_EQ(f.ControlsForTest().portBox.Text(), L"COM1.");

    // With no kept position the window is centred, with integer halves of the screen's spare room.
    EXPECT_EQ(f.ScreenLeft(), (1920 - f.OuterWidth()) / 2);
    EXPECT_EQ(f.ScreenTop(), (1080 - f.OuterHeight()) / 2);
    EXPECT_EQ(f.OwnBridge().Settings(), CaptureSettings{});  // auto, 504, 372, 243, 8, 6
    EXPECT_EQ(f.ControlsForTest().scaleEdit.Text(), L"auto");
    EXPECT_EQ(f.ControlsForTest().captWEdit.Text(), L"504");
    EXPECT_EQ(f.ControlsForTest().captHEdit.Text(), L"372");
    EXPECT_EQ(f.ControlsForTest().captLEdit.Text(), L"243");
    EXPECT_EQ(f.ControlsForTest().pickXEdit.Text(), L"8");
    EXPECT_EQ(f.ControlsForTest().pickYEdit.Text(), L"6");
    // Nothing is armed before START, and the defaults open no box.
    EXPECT_FALSE(serial.packet->Enabled());
    EXPECT_TRUE(messages.empty());
}

// The commented sample beside the Windows build says what the defaults are: read as the program
// reads it, it changes nothing and names the default rejection titles.
TEST_F(MainWindowTest, TheSampleSettingsFileHoldsTheDefaults) {
    serial.ports->AddPort(1);
    // The sample is copied from the source tree, by the macro joined with the path as one string
    // literal, into the test folder.
    std::filesystem::copy_file(PELKAN_SOURCE_DIR "/docs/pelkan.ini", folder.File("pelkan.ini"));
    MainWindow& f = Start();
    EXPECT_TRUE(messages.empty());
    EXPECT_EQ(f.OwnBridge().Settings(), CaptureSettings{});
    EXPECT_EQ(f.ControlsForTest().portBox.ItemIndex(), 0);
    EXPECT_EQ(f.ScreenLeft(), (1920 - f.OuterWidth()) / 2);
    // The rejection titles are read from the same copied file the window just read.
    const RejectionTitles titles = ReadRejectionTitles(IniPath());
    EXPECT_EQ(titles.first, kDefaultRejectionTitles.first);
    EXPECT_EQ(titles.second, kDefaultRejectionTitles.second);
    IniFile ini(IniPath());
    // Every capture key is written out in the sample rather than left to the defaults; ReadString
    // giving a value is what proves the key is present.
    for (const wchar_t* key : {L"Scale", L"captW", L"captH", L"captL", L"pickXOff", L"pickYOff"})
        EXPECT_TRUE(ini.ReadString(L"Capt", key)) << Narrow(key);
    EXPECT_EQ(ini.ReadString(L"Capt", L"Scale"), L"auto");
    EXPECT_EQ(ini.ReadString(L"Monitor", L"RejectTitle1"), kDefaultRejectionTitles.first);
    EXPECT_EQ(ini.ReadString(L"Monitor", L"RejectTitle2"), kDefaultRejectionTitles.second);
    // Clearing the destroy handler keeps ShutDown from writing the sample copy over when the
    // fixture ends.
    f.SetOnDestroy(nullptr);
}

TEST_F(MainWindowTest, CentringTruncatesTowardZero) {
    // A screen narrower and lower than the window makes the spare room negative, so the halves
    // fall below zero.
    ui::SetScreenSizeForTest(200, 300);  // smaller than the window: negative halves
    MainWindow& f = Start();
    // C++ integer division truncates toward zero: with an outer width of 265, (200 - 265) / 2 is
    // -32, where rounding down would give -33.
    EXPECT_EQ(f.ScreenLeft(), (200 - f.OuterWidth()) / 2);
    EXPECT_LT(f.ScreenLeft(), 0);
    EXPECT_EQ(f.ScreenTop(), (300 - f.OuterHeight()) / 2);
}

// One row of the settings table: the file text and what the window should show after Create.
struct SettingsCase {
    const char* name;
    std::string file;
    int left, top;  // -9999: the centring default
    // -1 means no entry of the port list is selected.
    int itemIndex;
    std::wstring boxText;
    CaptureSettings capture;
    // The scale edit shows "auto" or a number with four decimals.
    std::wstring scaleText;
};

TEST_F(MainWindowTest, SettingsAreReadWithTheirDefaults) {
    // Hexadecimal is taken from the file (0x1F8 is 1 x 256 + 15 x 16 + 8 = 504, 0X10 is 16); an
    // unreadable or empty value falls back to that key's start value, but an unreadable or comma
    // scale gives a fixed 1.0000, not auto; section and key names match in any case; a port name
    // wins over PortIndex and matches with any case, spaces, full stop or leading zeros.
    const SettingsCase cases[] = {
        {"missing keys", "[Form]\r\n[Capt]\r\n", -9999, -9999, 0, L"COM1.", {}, L"auto"},
        {"auto", "[Capt]\r\nScale=auto\r\n", -9999, -9999, 0, L"COM1.", {}, L"auto"},
        {"auto in another case",
         "[Capt]\r\nScale= AUTO \r\n",
         -9999,
         -9999,
         0,
         L"COM1.",
         {},
         L"auto"},
        {"all given",
         "[Form]\r\nLeft=10\r\nTop=-20\r\n[COM]\r\nPortIndex=1\r\n[Capt]\r\nScale=1.5\r\n"
         "captW=600\r\ncaptH=400\r\ncaptL=250\r\npickXOff=12\r\npickYOff=9\r\n",
         10,
         -20,
         1,
         L"COM12.",
         {1.5, 600, 400, 250, 12, 9, false},
         L"1.5000"},
        {"hexadecimal",
         "[Capt]\r\ncaptW=0x1F8\r\ncaptH=0X10\r\n",
         -9999,
         -9999,
         0,
         L"COM1.",
         {1.0, 504, 16, 243, 8, 6},
         L"auto"},
        {"unparsable",
         "[Form]\r\nLeft=abc\r\n[Capt]\r\nScale=abc\r\ncaptW=x1\r\npickYOff=\r\n",
         -9999,
         -9999,
         0,
         L"COM1.",
         {1.0, 504, 372, 243, 8, 6, false},
         L"1.0000"},
        {"no selection", "[COM]\r\nPortIndex=-1\r\n", -9999, -9999, -1, L"", {}, L"auto"},
        {"index at the end",
         "[COM]\r\nPortIndex=2\r\n",
         -9999,
         -9999,
         -1,
         L"ComboBox1",
         {},
         L"auto"},
        {"index beyond", "[COM]\r\nPortIndex=40\r\n", -9999, -9999, -1, L"ComboBox1", {}, L"auto"},
        // The port by its name, whatever entry of the list it is now; the index only for a
        // file without a name.
        {"port by name",
         "[COM]\r\nPort=COM12\r\nPortIndex=0\r\n",
         -9999,
         -9999,
         1,
         L"COM12.",
         {},
         L"auto"},
        {"port name in another case, with the stop",
         "[COM]\r\nPort= com12. \r\n",
         -9999,
         -9999,
         1,
         L"COM12.",
         {},
         L"auto"},
        {"port name with leading zeros",
         "[COM]\r\nPort=COM012\r\n",
         -9999,
         -9999,
         1,
         L"COM12.",
         {},
         L"auto"},
        {"named port not there",
         "[COM]\r\nPort=COM7\r\nPortIndex=0\r\n",
         -9999,
         -9999,
         -1,
         L"COM7",
         {},
         L"auto"},
        {"name that is no port",
         "[COM]\r\nPort=USB1\r\nPortIndex=1\r\n",
         -9999,
         -9999,
         -1,
         L"USB1",
         {},
         L"auto"},
        {"empty name: the index",
         "[COM]\r\nPort=\r\nPortIndex=1\r\n",
         -9999,
         -9999,
         1,
         L"COM12.",
         {},
         L"auto"},
        {"names in another case",
         "[form]\r\nleft=5\r\nTOP=6\r\n[capt]\r\nCAPTW=700\r\n",
         5,
         6,
         0,
         L"COM1.",
         {1.0, 700, 372, 243, 8, 6},
         L"auto"},
        {"scale with a comma",
         "[Capt]\r\nScale=1,5\r\n",
         -9999,
         -9999,
         0,
         L"COM1.",
         {1.0, 504, 372, 243, 8, 6, false},
         L"1.0000"},
    };
    for (const SettingsCase& c : cases) {
        SCOPED_TRACE(c.name);
        // A fresh list of just COM1 and COM12 per case, so index 1 is COM12 and index 2 is already
        // past the end, which gives no selection and leaves the designer text.
        SerialServicesDouble services;
        services.ports->AddPort(1);
        services.ports->AddPort(12);
        WriteFile(folder.File("pelkan.ini"), c.file);
        // A local window rather than the fixture's, so each case starts from nothing and ends with
        // its own scope.
        MainWindow f(services.services, IniPath());
        f.Create();
        // The -9999 sentinel selects the centred position; any other value must be kept as read,
        // negative ones included.
        EXPECT_EQ(f.ScreenLeft(), c.left == -9999 ? (1920 - f.OuterWidth()) / 2 : c.left);
        EXPECT_EQ(f.ScreenTop(), c.top == -9999 ? (1080 - f.OuterHeight()) / 2 : c.top);
        EXPECT_EQ(f.ControlsForTest().portBox.ItemIndex(), c.itemIndex);
        EXPECT_EQ(f.ControlsForTest().portBox.Text(), c.boxText);
        EXPECT_EQ(f.OwnBridge().Settings(), c.capture);
        EXPECT_EQ(f.ControlsForTest().scaleEdit.Text(), c.scaleText);
        // The integer fields show their values as plain decimal text, so a hexadecimal file value
        // comes back as decimal.
        EXPECT_EQ(f.ControlsForTest().captWEdit.Text(), std::to_wstring(c.capture.captW));
        EXPECT_EQ(f.ControlsForTest().pickYEdit.Text(), std::to_wstring(c.capture.pickYOff));
        // Leave the file as it was given: ShutDown must not run here.
        f.SetOnDestroy(nullptr);
    }
}

TEST_F(MainWindowTest, SettingsInForceAreWrittenAtCloseAndReadBack) {
    serial.ports->AddPort(2);
    serial.ports->AddPort(5);
    MainWindow& f = Start();
    f.SetScreenLeft(123);
    f.SetScreenTop(45);
    // Chosen as a user would choose it, so the second entry, COM5, is the port written at close.
    f.ControlsForTest().portBox.SelectedByUser(1);
    f.ControlsForTest().scaleEdit.SetText(L"1.25");
    f.ControlsForTest().captWEdit.SetText(L"640");
    // Applying puts the scale 1.25 and width 640 in force; the other capture values stay at their
    // defaults.
    f.ApplySettings();
    // Typed but not applied: the value in force is what counts.
    f.ControlsForTest().captHEdit.SetText(L"999");
    // ShutDown writes the file now; an empty `messages` shows the write succeeded.
    Close();
    EXPECT_TRUE(messages.empty());

#ifndef _WIN32
    // Checked byte for byte only when _WIN32 is not defined: sections apart by a blank line, the
    // port as its name without the full stop beside the index, and captH as in force, not as
    // typed.
    EXPECT_EQ(ReadFile(folder.File("pelkan.ini")),
              "[Form]\r\nLeft=123\r\nTop=45\r\n\r\n[COM]\r\nPort=COM5\r\nPortIndex=1\r\n\r\n"
              "[Capt]\r\n"
              "Scale=1.25\r\ncaptW=640\r\ncaptH=372\r\ncaptL=243\r\npickXOff=8\r\npickYOff=6\r\n");
#endif

    // A second run with the same ports reads back what the first wrote.
    SerialServicesDouble again;
    again.ports->AddPort(2);
    again.ports->AddPort(5);
    MainWindow next(again.services, IniPath());
    next.Create();
    EXPECT_EQ(next.ScreenLeft(), 123);
    EXPECT_EQ(next.ScreenTop(), 45);
    EXPECT_EQ(next.ControlsForTest().portBox.Text(), L"COM5.");
    EXPECT_EQ(next.OwnBridge().Settings(), (CaptureSettings{1.25, 640, 372, 243, 8, 6, false}));
    // The scale in force, 1.25, is shown with four decimals.
    EXPECT_EQ(next.ControlsForTest().scaleEdit.Text(), L"1.2500");
}

// A file of before, with the index alone, opens the entry it always did and is written with
// the port's name from then on; a port plugged in ahead of it afterwards does not move it.
TEST_F(MainWindowTest, AnIndexOfBeforeIsReadAndTheNameWrittenFromThenOn) {
    // A settings file with only the index, as files had before names were written.
    WriteFile(folder.File("pelkan.ini"), "[COM]\r\nPortIndex=1\r\n");
    serial.ports->AddPort(2);
    serial.ports->AddPort(5);
    // Start and close with nothing changed, so the only change to the file is what ShutDown
    // writes.
    Start();
    Close();
    IniFile ini(IniPath());
    // The name is written without the list's full stop.
    EXPECT_EQ(ini.ReadString(L"COM", L"Port"), L"COM5");

    SerialServicesDouble again;
    again.ports->AddPort(1);  // an adapter plugged in: the list moves on by one
    again.ports->AddPort(2);
    again.ports->AddPort(5);
    MainWindow next(again.services, IniPath());
    next.Create();
    // The name finds COM5 although it is now the third entry; the old index 1 would have picked
    // COM2.
    EXPECT_EQ(next.ControlsForTest().portBox.Text(), L"COM5.");
    next.StartStop();
    // START opens the port found by name, so the name and not the index decides what is opened.
    EXPECT_EQ(again.port->ComNumber(), 5);
    EXPECT_TRUE(again.port->Open());
    next.StartStop();
}

// A named port that is not there is told as missing and no other port is opened in its place;
// a name that is no port's opens nothing at all.
TEST_F(MainWindowTest, ANamedPortThatIsNotThereOpensNothingElse) {
    const struct {
        std::string file;
        std::wstring message;
        bool tried;  // COM7 was tried (and nothing else opened)
    } cases[] = {
        {"[COM]\r\nPort=COM7\r\nPortIndex=0\r\n",
         L"ComPort Open Error\nCOM7 does not exist on this computer.", true},
        {"[COM]\r\nPort=USB1\r\nPortIndex=0\r\n", L"ComPort Open Error\nUSB1 names no port.",
         false},
        {"[COM]\r\nPort=COM99999\r\n", L"ComPort Open Error\nCOM99999 names no port.", false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.file);
        // COM1 is what PortIndex=0 would pick and COM4 is the number an unreadable box text falls
        // back to; neither may be opened in place of the named port.
        SerialServicesDouble services;
        services.ports->AddPort(1);
        services.ports->AddPort(4);
        WriteFile(folder.File("pelkan.ini"), c.file);
        messages.clear();
        MainWindow f(services.services, IniPath());
        f.Create();
        f.StartStop();
        EXPECT_EQ(messages, std::vector<std::wstring>{c.message});
        // Even for COM7 no open is counted: the window sets the number on the port but reports the
        // port missing before opening.
        EXPECT_EQ(services.port->OpenCount(), 0);
        EXPECT_FALSE(services.port->Open());
        if (c.tried) {
            EXPECT_EQ(services.port->ComNumber(), 7);
        }
        // The second StartStop returns the window to stopped, since a failed open still leaves it
        // running.
        f.StartStop();
        // The file must stay as written for the next case.
        f.SetOnDestroy(nullptr);
    }
}

TEST_F(MainWindowTest, NoSelectionIsWrittenAsMinusOne) {
    // With no ports the list is empty and nothing is selected.
    MainWindow& f = Start();  // no ports at all
    EXPECT_EQ(f.ControlsForTest().portBox.ItemIndex(), -1);
    Close();
    IniFile ini(IniPath());
    // No selection is kept as the text -1 rather than left out.
    EXPECT_EQ(ini.ReadString(L"COM", L"PortIndex"), L"-1");
}

TEST_F(MainWindowTest, AnUnwritableSettingsFileIsReportedAndTheProgramStillEnds) {
    // The file's folder does not exist, so writing it at close must fail.
    std::wstring path = (folder.File("missing-folder") / "pelkan.ini").wstring();
    MainWindow f(serial.services, path);
    f.Create();
    // The port is added after Create has built the list, so the entry is added to the box by hand.
    serial.ports->AddPort(4);
    f.ControlsForTest().portBox.AddItem(L"COM4.");
    f.ControlsForTest().portBox.SetItemIndex(0);
    // A running window with an open port, so the close order can be checked when ShutDown runs.
    f.StartStop();
    ASSERT_TRUE(serial.port->Open());
    f.Destroy();
    EXPECT_FALSE(serial.port->Open());  // closed before the settings are written
    // Exactly one box, naming the path, reports the failed write; Destroy still finished.
    EXPECT_EQ(messages, std::vector<std::wstring>{path + L" に書き込めません"});
}

TEST_F(MainWindowTest, PortNumberComesFromTheBoxText) {
    // A text that is not COM followed by a number gives 4; digits are read up to the first
    // non-digit, after an optional space and any leading zeros; 0 is kept; a sign or any value
    // past 65535 gives no number at all rather than 4.
    const struct {
        std::wstring text;
        std::optional<uint16_t> number;
    } cases[] = {
        {L"COM3.", 3},
        {L"COM12.", 12},
        // The full stop of the list's entries may be left out.
        {L"COM12", 12},
        {L"COM3", 3},
        {L"COM3x", 3},
        {L"ComboBox1", 4},
        {L"", 4},
        {L"COM", 4},
        {L"COM.", 4},
        {L"COM0.", 0},
        {L"COM 7.", 7},
        {L"COMx.", 4},
        {L"COM65535.", 65535},
        // Numbers no port has give none, not port 4.
        {L"COM70000.", std::nullopt},
        {L"COM-3.", std::nullopt},
        {L"COM65536.", std::nullopt},
        {L"COM65536", std::nullopt},
        // However long the number, and past every integer type.
        {L"COM2147483648.", std::nullopt},
        {L"COM99999999999.", std::nullopt},
        {L"COM-2147483649.", std::nullopt},
        {L"COM4294967299.", std::nullopt},
        {L"COM000000000000000000003.", 3},
        {L"COM99999999999", std::nullopt},
    };
    // No Create: the number comes from the box text alone, which TypedByUser replaces for each
    // case.
    MainWindow f(serial.services, IniPath());
    for (const auto& c : cases) {
        f.ControlsForTest().portBox.TypedByUser(c.text);
        EXPECT_EQ(f.PortNumberFromBox(), c.number) << std::string(c.text.begin(), c.text.end());
    }
}

TEST_F(MainWindowTest, StartOpensTheConfiguredPortAndStopClosesIt) {
    serial.ports->AddPort(3);
    MainWindow& f = Start();
    f.StartStop();

    EXPECT_EQ(f.ControlsForTest().startStopButton.Caption(), L"STOP");
    EXPECT_TRUE(f.ControlsForTest().sampleTimer.Enabled());
    EXPECT_TRUE(serial.port->Open());
    EXPECT_EQ(serial.port->ComNumber(), 3);
    // The port is opened at 9600 baud, 8 data bits, 1 stop bit, no parity and no software flow
    // control.
    EXPECT_EQ(serial.port->Baud(), 9600);
    EXPECT_EQ(serial.port->StopBits(), 1);
    EXPECT_EQ(serial.port->DataBits(), 8);
    EXPECT_EQ(serial.port->Parity(), TParity::pNone);
    EXPECT_EQ(serial.port->SWFlowOptions(), TSWFlowOptions::swfNone);
    // A packet ends at CR LF, starts on any byte and times out after 500.
    EXPECT_EQ(serial.packet->EndCond(), TPacketEndSet{TPacketEndCond::ecString});
    EXPECT_EQ(serial.packet->EndString(), "\r\n");
    EXPECT_EQ(serial.packet->StartCond(), TPacketStartCond::scAnyData);
    EXPECT_EQ(serial.packet->TimeOut(), 500);
    EXPECT_TRUE(serial.packet->Enabled());
    // The port box is disabled while the port is held open and enabled again after STOP.
    EXPECT_FALSE(f.ControlsForTest().portBox.Enabled());
    EXPECT_TRUE(messages.empty());

    f.StartStop();
    EXPECT_EQ(f.ControlsForTest().startStopButton.Caption(), L"START");
    EXPECT_FALSE(f.ControlsForTest().sampleTimer.Enabled());
    EXPECT_FALSE(serial.port->Open());
    EXPECT_TRUE(f.ControlsForTest().portBox.Enabled());
    EXPECT_TRUE(serial.packet->Enabled());  // left as it was; the next START disables it first
}

TEST_F(MainWindowTest, ThePacketIsArmedAgainAfterATimeOutWhileThePortIsOpen) {
    serial.ports->AddPort(3);
    MainWindow& f = Start();
    f.StartStop();
    ASSERT_TRUE(serial.packet->Enabled());

    // A remote party silent for longer than the time-out is still answered afterwards.
    serial.packet->ExpireTimeOut();
    // The time-out arms the packet again while the port is open, so a silent period does not end
    // answering.
    EXPECT_TRUE(serial.packet->Enabled());
    std::vector<std::string> lines;
    // The test's own handler sees what the packet hands on, the CR LF included.
    serial.packet->SetOnStringPacket(
        [&](DataPacketService*, const std::string& data) { lines.push_back(data); });
    serial.packet->Receive("CPU\r\n");
    EXPECT_EQ(lines, std::vector<std::string>{"CPU\r\n"});

    // After STOP a time-out leaves the packet as it is: nothing to answer.
    f.StartStop();
    // Disabled by hand after STOP, the packet must stay disabled through a time-out.
    serial.packet->SetEnabled(false);
    serial.packet->ExpireTimeOut();
    EXPECT_FALSE(serial.packet->Enabled());
}

TEST_F(MainWindowTest, AFailedOpenStillRunsTheTimerAndStopReturnsToStopped) {
    serial.ports->AddPort(3);
    MainWindow& f = Start();
    // A first run leaves the packet enabled; the failed run must not answer commands.
    f.StartStop();
    f.StartStop();
    ASSERT_TRUE(serial.packet->Enabled());

    // The double's next open fails with this text.
    serial.port->FailNextOpen("COM3 is in use by another program.");
    f.StartStop();
    // The box joins "ComPort Open Error" and the failure text with a line break.
    EXPECT_EQ(messages,
              std::vector<std::wstring>{L"ComPort Open Error\nCOM3 is in use by another program."});
    // The run goes on without the port: the caption reads STOP and the timer samples.
    EXPECT_EQ(f.ControlsForTest().startStopButton.Caption(), L"STOP");
    EXPECT_TRUE(f.ControlsForTest().sampleTimer.Enabled());
    EXPECT_FALSE(serial.port->Open());
    // START disables the packet before opening, so the one left enabled by the first run answers
    // nothing now.
    EXPECT_FALSE(serial.packet->Enabled());
    // The port box stays enabled because no port is held.
    EXPECT_TRUE(f.ControlsForTest().portBox.Enabled());

    f.StartStop();
    EXPECT_EQ(f.ControlsForTest().startStopButton.Caption(), L"START");
    EXPECT_FALSE(f.ControlsForTest().sampleTimer.Enabled());
    // Only an opened port is closed, so STOP after the failed open adds no close.
    EXPECT_EQ(serial.port->CloseCount(), 1);  // only the first run's port was closed
}

TEST_F(MainWindowTest, NoPortsMeansPortFourFromTheBoxText) {
    MainWindow& f = Start();
    EXPECT_TRUE(f.ControlsForTest().portBox.Items().empty());
    // The designer text is no port name, so the fallback number 4 is used.
    f.ControlsForTest().portBox.TypedByUser(L"ComboBox1");
    f.StartStop();
    EXPECT_EQ(serial.port->ComNumber(), 4);
    EXPECT_EQ(messages, std::vector<std::wstring>{
                            L"ComPort Open Error\nCOM4 does not exist on this computer."});
}

// A port number past the 16-bit range or below 0 opens nothing: not port 4, and not the port
// its low 16 bits would name (70000 is 4464 in 16 bits).
TEST_F(MainWindowTest, APortTextThatNamesNoPortOpensNothing) {
    serial.ports->AddPort(4);
    // 70000 - 65536 = 4464, so a number cut to 16 bits would open this port.
    serial.ports->AddPort(4464);
    MainWindow& f = Start();
    const struct {
        std::wstring text;
        std::wstring named;  // as the second line of the box names it
    } cases[] = {
        {L"COM70000.", L"COM70000"},
        {L"COM-3.", L"COM-3"},
        {L"COM2147483648.", L"COM2147483648"},
        {L"COM99999999999.", L"COM99999999999"},
        {L"COM-2147483649.", L"COM-2147483649"},
        {L"COM99999999999", L"COM99999999999"},
    };
    for (const auto& c : cases) {
        messages.clear();
        f.ControlsForTest().portBox.TypedByUser(c.text);
        f.StartStop();
        // The box names the text as typed but without its full stop.
        EXPECT_EQ(messages, std::vector<std::wstring>{L"ComPort Open Error\n" + c.named +
                                                      L" names no port."});
        // No open is tried and the packet stays disabled, yet the window still goes into its
        // running state.
        EXPECT_EQ(serial.port->OpenCount(), 0);
        EXPECT_FALSE(serial.packet->Enabled());
        EXPECT_EQ(f.ControlsForTest().startStopButton.Caption(), L"STOP");
        EXPECT_TRUE(f.ControlsForTest().sampleTimer.Enabled());
        // Back to stopped before the next text is typed.
        f.StartStop();
    }
}

TEST_F(MainWindowTest, APortTextWithOrWithoutItsFullStopOpensThatPort) {
    serial.ports->AddPort(3);
    serial.ports->AddPort(4);
    serial.ports->AddPort(12);
    MainWindow& f = Start();
    const struct {
        std::wstring text;
        uint16_t port;
    } cases[] = {{L"COM3.", 3}, {L"COM3", 3}, {L"COM12", 12}, {L"COM12.", 12}};
    for (const auto& c : cases) {
        f.ControlsForTest().portBox.TypedByUser(c.text);
        // Each text is opened and closed again, so every case starts from a closed port.
        f.StartStop();
        EXPECT_TRUE(serial.port->Open()) << std::string(c.text.begin(), c.text.end());
        EXPECT_EQ(serial.port->ComNumber(), c.port) << std::string(c.text.begin(), c.text.end());
        f.StartStop();
    }
    EXPECT_TRUE(messages.empty());
}

TEST_F(MainWindowTest, PortZeroAsksForAPort) {
    serial.ports->AddPort(6);
    MainWindow& f = Start();
    // Port 0 is no port to open; it makes the port ask for one.
    f.ControlsForTest().portBox.TypedByUser(L"COM0.");
    f.StartStop();  // the dialog is cancelled
    EXPECT_EQ(messages, std::vector<std::wstring>{L"ComPort Open Error\nNo port was chosen."});
    // Back to stopped after the cancelled choice.
    f.StartStop();

    // From now on the double's dialog answers with port 6.
    serial.port->SetPromptAnswer(6);
    f.StartStop();
    EXPECT_TRUE(serial.port->Open());
    EXPECT_EQ(serial.port->ComNumber(), 6);
    // A port chosen in the dialog adds no box.
    EXPECT_EQ(messages.size(), 1u);
}

TEST_F(MainWindowTest, UpdateAppliesTheFieldsWithFallBacks) {
    // Each field falls back on its own: an unreadable scale gives auto, and unreadable integers
    // give the page's defaults, pickX 10 and pickY 8, not the start values 8 and 6; a decimal like
    // 1.5 is not a valid integer; spaces and signs are accepted, and -0 is shown as 0.
    const struct {
        const char* name;
        std::wstring texts[6];
        CaptureSettings capture;
        std::wstring shown[6];
    } cases[] = {
        {"numbers",
         {L"1.5", L"600", L"400", L"250", L"12", L"9"},
         {1.5, 600, 400, 250, 12, 9, false},
         {L"1.5000", L"600", L"400", L"250", L"12", L"9"}},
        {"auto after a number",
         {L" Auto ", L"600", L"400", L"250", L"12", L"9"},
         {1.0, 600, 400, 250, 12, 9, true},
         {L"auto", L"600", L"400", L"250", L"12", L"9"}},
        {"nothing parses: the page's defaults, auto among them",
         {L"abc", L"x", L"", L"1.5", L"ten", L"0x8"},
         {1.0, 504, 372, 243, 10, 8, true},
         {L"auto", L"504", L"372", L"243", L"10", L"8"}},
        {"signs and spaces",
         {L" 2 ", L"-5", L"+7", L" 8", L"0", L"-0"},
         {2.0, -5, 7, 8, 0, 0, false},
         {L"2.0000", L"-5", L"7", L"8", L"0", L"0"}},
    };
    // One window across the cases, so each case applies over what the one before left in force;
    // "auto after a number" needs the number case first.
    MainWindow& f = Start();
    // The order here matches the texts and shown arrays of each case.
    ui::Edit* fields[] = {&f.ControlsForTest().scaleEdit, &f.ControlsForTest().captWEdit,
                          &f.ControlsForTest().captHEdit, &f.ControlsForTest().captLEdit,
                          &f.ControlsForTest().pickXEdit, &f.ControlsForTest().pickYEdit};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        for (int i = 0; i < 6; ++i) fields[i]->SetText(c.texts[i]);
        f.ApplySettings();
        EXPECT_EQ(f.OwnBridge().Settings(), c.capture);
        // Applying rewrites the fields in their shown form, e.g. 1.5 as 1.5000 and " Auto " as
        // auto.
        for (int i = 0; i < 6; ++i) EXPECT_EQ(fields[i]->Text(), c.shown[i]);
    }
}

// Values no screen holds are refused as a whole with the reason; the values in force stay and
// the fields show them again.
TEST_F(MainWindowTest, UpdateRefusesAGeometryNoScreenHolds) {
    // Width, height and the left offset are each multiplied by the scale and compared with 7680
    // pixels, the offset by its size, e.g. 3841 x 2 = 7682 is refused; width and height together
    // must also fit 7680 x 4320, which 7680 x 7680 does not.
    const struct {
        std::wstring texts[6];
        std::wstring reason;
    } cases[] = {
        {{L"1", L"5040000", L"372", L"243", L"8", L"6"},
         L"CaptW 5040000 at scale 1.0000 is 5040000 pixels; no screen is larger than 7680."},
        {{L"1", L"504", L"372000", L"243", L"8", L"6"},
         L"CaptH 372000 at scale 1.0000 is 372000 pixels; no screen is larger than 7680."},
        {{L"1e10", L"504", L"372", L"243", L"8", L"6"},
         L"CaptW 504 at scale 10000000000.0000 is 5040000000000 pixels; no screen is larger "
         L"than 7680."},
        {{L"2", L"3841", L"372", L"243", L"8", L"6"},
         L"CaptW 3841 at scale 2.0000 is 7682 pixels; no screen is larger than 7680."},
        {{L"1", L"504", L"372", L"-8000", L"8", L"6"},
         L"CaptL -8000 at scale 1.0000 is -8000 pixels; no screen is larger than 7680."},
        {{L"1", L"7680", L"7680", L"243", L"8", L"6"},
         L"CaptW 7680 by CaptH 7680 at scale 1.0000 is more than a screen of 7680 x 4320 pixels "
         L"holds."},
    };
    MainWindow& f = Start();
    ui::Edit* fields[] = {&f.ControlsForTest().scaleEdit, &f.ControlsForTest().captWEdit,
                          &f.ControlsForTest().captHEdit, &f.ControlsForTest().captLEdit,
                          &f.ControlsForTest().pickXEdit, &f.ControlsForTest().pickYEdit};
    // Values are put in force first so that a refusal can be seen to keep them.
    const std::wstring inForce[] = {L"1.5000", L"600", L"400", L"250", L"12", L"9"};
    for (int i = 0; i < 6; ++i) fields[i]->SetText(inForce[i]);
    f.ApplySettings();
    const CaptureSettings applied{1.5, 600, 400, 250, 12, 9, false};
    ASSERT_EQ(f.OwnBridge().Settings(), applied);
    for (const auto& c : cases) {
        SCOPED_TRACE(Narrow(c.reason));
        messages.clear();
        for (int i = 0; i < 6; ++i) fields[i]->SetText(c.texts[i]);
        f.ApplySettings();
        // One box: the reason, then a line saying the values in force are kept.
        EXPECT_EQ(messages, std::vector<std::wstring>{
                                c.reason + L"\nThe capture settings in force are kept."});
        EXPECT_EQ(f.OwnBridge().Settings(), applied);
        // The fields go back to the values in force, not to what was typed.
        for (int i = 0; i < 6; ++i) EXPECT_EQ(fields[i]->Text(), inForce[i]);
    }

    // The largest screen, upright or in portrait, is accepted.
    for (const auto& [w, h] : {std::pair{L"7680", L"4320"}, std::pair{L"4320", L"7680"}}) {
        // 7680 x 4320 and 4320 x 7680 both pass, so the screen check allows either orientation.
        messages.clear();
        f.ControlsForTest().scaleEdit.SetText(L"1");
        f.ControlsForTest().captWEdit.SetText(w);
        f.ControlsForTest().captHEdit.SetText(h);
        f.ApplySettings();
        EXPECT_TRUE(messages.empty());
        EXPECT_EQ(f.ControlsForTest().captWEdit.Text(), w);
        EXPECT_EQ(f.OwnBridge().Settings().captH, std::stoi(h));
    }
}

// From the settings file the same values give the start values, with the file named.
TEST_F(MainWindowTest, ASettingsFileGeometryNoScreenHoldsGivesTheDefaults) {
    // Each file breaks the limit in one way: the scale alone, the width, the height, or a pick
    // offset, 4000 x 2 = 8000 pixels.
    const std::string files[] = {
        "[Capt]\r\nScale=1e10\r\n",
        "[Capt]\r\ncaptW=5040000\r\ncaptL=250\r\n",
        "[Capt]\r\ncaptH=372000\r\n",
        "[Capt]\r\nScale=2\r\npickYOff=4000\r\n",
    };
    for (const std::string& file : files) {
        SCOPED_TRACE(file);
        messages.clear();
        WriteFile(folder.File("pelkan.ini"), file);
        SerialServicesDouble services;
        MainWindow f(services.services, IniPath());
        f.Create();
        // The whole capture set falls back, so the captL=250 given beside a refused width is
        // dropped as well.
        EXPECT_EQ(f.OwnBridge().Settings(), CaptureSettings{});
        EXPECT_EQ(f.ControlsForTest().captWEdit.Text(), L"504");
        ASSERT_EQ(messages.size(), 1u);
        // The reason is followed by a line naming the settings file and saying the defaults are
        // used.
        EXPECT_NE(messages[0].find(L" no screen is larger than 7680.\n" + IniPath() +
                                   L": the default capture settings are used."),
                  std::wstring::npos)
            << Narrow(messages[0]);
        // Keep the file for the next case.
        f.SetOnDestroy(nullptr);
    }
}

// A desktop whose window search fails as a test says: every tick then fails the same way.
class FailingDesktop : public FakeDesktop {
  public:
    // While empty, the search works as the fake desktop's own.
    std::string failure;
    Wnd FindWindowByClass(const std::wstring& className) override {
        // The message is the text the window is expected to show in its box.
        if (!failure.empty()) throw std::runtime_error(failure);
        return FakeDesktop::FindWindowByClass(className);
    }
};

TEST_F(MainWindowTest, ATickFailureIsShownOnceNotOncePerTick) {
    serial.ports->AddPort(3);
    MainWindow& f = Start();
    f.StartStop();
    ASSERT_TRUE(serial.packet->Enabled());
    FailingDesktop desktop;
    // The window samples through this desktop until the restore below clears it.
    SetDesktopForTest(&desktop);
    std::vector<std::string> shown;
    int ticksUnderTheBox = 0;
    size_t repliesUnderTheBox = 0;
    std::wstring statusUnderTheBox;
    // The box hook runs the window's work as an open box would let it: ticks and commands go on
    // meanwhile.
    platform::SetExceptionDisplay([&](const std::string& message) {
        shown.push_back(message);
        statusUnderTheBox = f.ControlsForTest().samplingStatusLabel.Caption();
        // The timer keeps ticking while the box is open; those ticks fail too.
        for (int i = 0; i < 3; ++i, ++ticksUnderTheBox) f.SampleMonitor();
        // Nobody may be at the PC to close the box: a command is still answered meanwhile.
        const size_t before = serial.port->Sent().size();
        serial.packet->Receive("CPU\r\n");
        repliesUnderTheBox += serial.port->Sent().size() - before;
    });
    // Declared after the desktop, so it is destroyed first and the window never keeps a pointer to
    // a desktop that has gone.
    struct Restore {
        ~Restore() {
            platform::SetExceptionDisplay(nullptr);
            SetDesktopForTest(nullptr);
        }
    } restore;

    desktop.failure = "bad_alloc";
    // Five failing ticks and three more under the box give one box, since the message does not
    // change.
    for (int i = 0; i < 5; ++i) f.SampleMonitor();
    EXPECT_EQ(shown, std::vector<std::string>{"bad_alloc"});
    EXPECT_EQ(ticksUnderTheBox, 3);
    // The command under the box gets exactly one reply.
    EXPECT_EQ(repliesUnderTheBox, 1u);
    // The status line says so before the box opens, and stays while it is open.
    EXPECT_EQ(statusUnderTheBox, L"Not read yet: sampling failed");

    // Another failure is shown; after a tick that works, the first one is news again.
    desktop.failure = "other";
    // A new message is shown, even straight after another failure.
    f.SampleMonitor();
    desktop.failure.clear();
    // A working tick clears the last failure.
    f.SampleMonitor();
    desktop.failure = "bad_alloc";
    // The first of these two ticks shows "bad_alloc" again; the second, with the same message,
    // shows nothing.
    f.SampleMonitor();
    f.SampleMonitor();
    EXPECT_EQ(shown, (std::vector<std::string>{"bad_alloc", "other", "bad_alloc"}));
}

TEST_F(MainWindowTest, DefaultsButtonSetsTextsOnlyAndUpdateThenGivesTenAndEight) {
    MainWindow& f = Start();
    f.ControlsForTest().captWEdit.SetText(L"1");
    // Only the field texts change; nothing is applied until ApplySettings runs.
    f.RestoreDefaultSettings();
    EXPECT_EQ(f.ControlsForTest().scaleEdit.Text(), L"auto");
    EXPECT_EQ(f.ControlsForTest().captWEdit.Text(), L"504");
    EXPECT_EQ(f.ControlsForTest().captHEdit.Text(), L"372");
    EXPECT_EQ(f.ControlsForTest().captLEdit.Text(), L"243");
    // The button's pick offsets, 10 and 8, differ from the start values, 8 and 6.
    EXPECT_EQ(f.ControlsForTest().pickXEdit.Text(), L"10");
    EXPECT_EQ(f.ControlsForTest().pickYEdit.Text(), L"8");
    EXPECT_EQ(f.OwnBridge().Settings(), CaptureSettings{});  // nothing applied yet: 8 and 6
    f.ApplySettings();
    EXPECT_EQ(f.OwnBridge().Settings().pickXOff, 10);
    EXPECT_EQ(f.OwnBridge().Settings().pickYOff, 8);
}

TEST_F(MainWindowTest, FxModeChangesTheBlockStepCaptions) {
    MainWindow& f = Start();
    // The sequence repeats each state and switches both ways, so a caption that only flips, rather
    // than following the box, would fail.
    for (bool fx : {true, true, false, true, false, false}) {
        f.ControlsForTest().fxModeBox.SetChecked(fx);
        // The captions follow the box's checked state each time they are shown.
        f.ShowFxCaptions();
        EXPECT_EQ(f.ControlsForTest().firstUpButton.Caption(), fx ? L"+40" : L"+80");
        EXPECT_EQ(f.ControlsForTest().firstDownButton.Caption(), fx ? L"-40" : L"-80");
        // The block buttons keep ±100 in either mode.
        EXPECT_EQ(f.ControlsForTest().firstBlockUpButton.Caption(), L"+100");
        EXPECT_EQ(f.ControlsForTest().firstBlockDownButton.Caption(), L"-100");
    }
}

}  // namespace
