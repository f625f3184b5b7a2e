// The main window as a real window under Windows: its controls, captions, fonts and places, hit
// tests and clicks reaching the objects, pictures of both pages, and the settings file beside the
// executable, for the test program and for pelkan.exe itself.
#include <windows.h>

#include <commctrl.h>
#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "app/main_window.h"
#include "platform/unique_handle.h"
#include "tests/app/test_files.h"
#include "tests/support/bridge/serial_services_double.h"
#include "tests/ui/screenshot_win.h"
#include "ui/message_box.h"

namespace {

using test_support::PumpMessages;

// Every native check below goes through this cast, so a control without a window gives nullptr and
// fails the ASSERT_NE checks.
HWND Wnd(const ui::Control& c) { return static_cast<HWND>(c.NativeHandle()); }

// The zeroed buffer holds 255 characters and a terminator, so a longer caption is cut off and a
// failed call yields an empty string.
std::wstring WindowText(HWND wnd) {
    wchar_t buffer[256] = {};
    GetWindowTextW(wnd, buffer, 256);
    return buffer;
}

std::wstring ClassOf(HWND wnd) {
    wchar_t buffer[64] = {};
    GetClassNameW(wnd, buffer, 64);
    return buffer;
}

std::string Narrow(const std::wstring& s) {
    std::string out;
    for (wchar_t c : s) out += c < 128 ? static_cast<char>(c) : '?';
    return out;
}

// The window class each control kind must be created with. SpeedButton and CheckBox share
// "Button", and TabSheet and GroupBox share the panel class. Any other kind gets "?", which no
// real class matches, so the class check fails for it.
const wchar_t* ClassFor(ui::ControlKind kind) {
    switch (kind) {
        case ui::ControlKind::Label:
            return L"Static";
        case ui::ControlKind::Edit:
            return L"Edit";
        case ui::ControlKind::Button:
        case ui::ControlKind::SpeedButton:
        case ui::ControlKind::CheckBox:
            return L"Button";
        case ui::ControlKind::ComboBox:
            return L"ComboBox";
        case ui::ControlKind::PageControl:
            return L"SysTabControl32";
        case ui::ControlKind::TabSheet:
        case ui::ControlKind::GroupBox:
            return L"PelkanPanel";
        case ui::ControlKind::Image:
            return L"PelkanImage";
        default:
            return L"?";
    }
}

// Depth-first and pre-order: every descendant is collected, but the root itself is not, so the
// count of 44 below excludes the form.
void AllControls(ui::Control& root, std::vector<ui::Control*>& out) {
    for (ui::Control* child : root.Children()) {
        out.push_back(child);
        AllControls(*child, out);
    }
}

// Routes message boxes into `messages` so tests can read them instead of showing dialogs. The
// destructor unhooks the lambda before `messages` is destroyed.
class MainWindowTest : public ::testing::Test {
  protected:
    MainWindowTest() {
        ui::SetMessageDisplay([this](const std::wstring& text) { messages.push_back(text); });
    }
    ~MainWindowTest() override { ui::SetMessageDisplay(nullptr); }

    TestFolder folder;
    SerialServicesDouble serial;
    std::vector<std::wstring> messages;
};

TEST_F(MainWindowTest, RealWindowHasEveryControlWithCaptionFontAndPlace) {
    // The settings file lives in the test folder, so this test neither reads nor writes the one
    // beside the executable.
    MainWindow form(serial.services, folder.File("pelkan.ini").wstring());
    form.Create();
    form.Show();
    // Lets creation, layout and painting messages run before any size or pixel is read.
    PumpMessages(300);
    HWND top = Wnd(form);
    ASSERT_NE(top, nullptr);
    const int dpi = static_cast<int>(GetDpiForWindow(top));
    // Layout sizes are in 96-dpi units; at 144 dpi, 248 becomes MulDiv(248, 144, 96) = 372.
    auto scaled = [dpi](int v) { return MulDiv(v, dpi, 96); };

    EXPECT_EQ(WindowText(top), L"Pelkan 1.02");
    // A fixed-size window: it has a system menu and a minimise box, but no maximise box and no
    // sizing border.
    const LONG style = GetWindowLongW(top, GWL_STYLE);
    EXPECT_TRUE(style & WS_SYSMENU);
    EXPECT_TRUE(style & WS_MINIMIZEBOX);
    EXPECT_FALSE(style & WS_MAXIMIZEBOX);
    EXPECT_FALSE(style & WS_THICKFRAME);
    RECT client;
    GetClientRect(top, &client);
    // The client area is compared, not the outer size, which would depend on the frame the system
    // draws.
    EXPECT_EQ(client.right, scaled(248));
    EXPECT_EQ(client.bottom, scaled(460));

    std::vector<ui::Control*> controls;
    AllControls(form, controls);
    EXPECT_EQ(controls.size(), 44u);
    for (ui::Control* c : controls) {
        SCOPED_TRACE(Narrow(c->Name()));
        HWND wnd = Wnd(*c);
        ASSERT_NE(wnd, nullptr);
        EXPECT_EQ(ClassOf(wnd), ClassFor(c->Kind()));
        // Each native caption must equal the object's own Text.
        EXPECT_EQ(WindowText(wnd), c->Text());
        EXPECT_EQ(GetParent(wnd), Wnd(*c->Parent()));
        LOGFONTW font{};
        GetObjectW(reinterpret_cast<HFONT>(SendMessageW(wnd, WM_GETFONT, 0, 0)), sizeof font,
                   &font);
        const bool big = c == &form.ControlsForTest().changedDeviceEdit ||
                         c == &form.ControlsForTest().changedStateEdit;
        EXPECT_STREQ(font.lfFaceName, L"Tahoma");
        // A negative lfHeight is a character height in pixels. At 120 dpi, MulDiv(11, 120, 96)
        // rounds 13.75 to 14, giving -14.
        EXPECT_EQ(font.lfHeight, -scaled(big ? 35 : 11));
        EXPECT_EQ(font.lfWeight, big ? FW_BOLD : FW_NORMAL);
    }
    for (ui::Edit* e :
         {&form.ControlsForTest().changedDeviceEdit, &form.ControlsForTest().changedStateEdit}) {
        EXPECT_TRUE(GetWindowLongW(Wnd(*e), GWL_STYLE) & ES_CENTER);
    }
    for (ui::Edit* e : {&form.ControlsForTest().scaleEdit, &form.ControlsForTest().captWEdit,
                        &form.ControlsForTest().captHEdit, &form.ControlsForTest().captLEdit,
                        &form.ControlsForTest().pickXEdit, &form.ControlsForTest().pickYEdit}) {
        EXPECT_TRUE(GetWindowLongW(Wnd(*e), GWL_STYLE) & ES_RIGHT);
    }
    // The FX box shows its state but takes neither clicks nor Tab focus.
    const LONG checkStyle = GetWindowLongW(Wnd(form.ControlsForTest().fxModeBox), GWL_STYLE);
    EXPECT_TRUE(checkStyle & WS_DISABLED);
    EXPECT_FALSE(checkStyle & WS_TABSTOP);
    RECT imageRect;
    GetClientRect(Wnd(form.ControlsForTest().gridPreview), &imageRect);
    EXPECT_EQ(imageRect.right, scaled(225));
    EXPECT_EQ(imageRect.bottom, scaled(170));

    HWND tabs = Wnd(form.ControlsForTest().pages);
    // ASSERT rather than EXPECT, because the loop below reads both items.
    ASSERT_EQ(SendMessageW(tabs, TCM_GETITEMCOUNT, 0, 0), 2);
    for (int i = 0; i < 2; ++i) {
        wchar_t text[32] = {};
        TCITEMW item{};
        item.mask = TCIF_TEXT;
        item.pszText = text;
        item.cchTextMax = 32;
        SendMessageW(tabs, TCM_GETITEMW, static_cast<WPARAM>(i), reinterpret_cast<LPARAM>(&item));
        // Both tab captions start with a space.
        EXPECT_EQ(std::wstring(text), i == 0 ? L" メイン" : L" 設定");
    }
    EXPECT_EQ(SendMessageW(tabs, TCM_GETCURSEL, 0, 0), 0);
    EXPECT_TRUE(IsWindowVisible(Wnd(form.ControlsForTest().mainPage)));
    EXPECT_FALSE(IsWindowVisible(Wnd(form.ControlsForTest().settingsPage)));

    // At the centre of any control of the main page lies that control's window. Labels and
    // disabled controls let clicks through to the page, as they do in every Windows program.
    // The notice, hidden while there is nothing to say, is shown for this.
    form.ShowNotice(L"A dialog of the application waits: 保存しますか");
    // The line's status too, hidden while the line is there: START on a port that does not exist.
    form.StartStop();
    ASSERT_TRUE(form.ControlsForTest().lineStatusLabel.Visible());
    PumpMessages(100);
    for (ui::Control* c : form.ControlsForTest().mainPage.Children()) {
        RECT r;
        GetWindowRect(Wnd(*c), &r);
        // The horizontal centre comes from the window rectangle, the vertical one from the
        // control's design height scaled to the current dpi.
        POINT centre{(r.left + r.right) / 2, r.top + scaled(c->Height()) / 2};
        POINT inPage = centre;
        ScreenToClient(Wnd(form.ControlsForTest().mainPage), &inPage);
        // CWP_ALL skips nothing, so the geometry lookup finds disabled controls and labels too.
        EXPECT_EQ(ChildWindowFromPointEx(Wnd(form.ControlsForTest().mainPage), inPage, CWP_ALL),
                  Wnd(*c))
            << Narrow(c->Name());
        // WindowFromPoint passes over disabled windows and over static controls that report
        // themselves transparent, so for those the page itself is hit.
        HWND hit = WindowFromPoint(centre);
        const bool clickable = c->Enabled() && c->Kind() != ui::ControlKind::Label;
        // IsChild accepts a hit on an inner window of the control, such as a combo box's edit.
        EXPECT_EQ(hit == Wnd(*c) || IsChild(Wnd(*c), hit), clickable) << Narrow(c->Name());
        if (!clickable) {
            EXPECT_EQ(hit, Wnd(form.ControlsForTest().mainPage)) << Narrow(c->Name());
        }
    }

    // The notice is hidden again and the line stopped, and the messages gathered so far are
    // dropped so the click checks below see only their own message.
    form.ShowNotice(L"");
    form.StartStop();
    messages.clear();
    PumpMessages(100);
    EXPECT_FALSE(IsWindowVisible(Wnd(form.ControlsForTest().noticeLabel)));
    EXPECT_FALSE(IsWindowVisible(Wnd(form.ControlsForTest().lineStatusLabel)));

    // A picture wider and taller than the image shows from its top-left corner at 1:1.
    ui::Bitmap grid(300, 200);
    // A 10-pixel checkerboard: (15,5) gives 1+0 = 1, odd, so blue; (224,169) gives 22+16 = 38,
    // even, so white.
    for (int y = 0; y < 200; ++y) {
        for (int x = 0; x < 300; ++x) {
            grid.SetPixel(x, y,
                          (x / 10 + y / 10) % 2 ? ui::Color{0, 0, 255} : ui::Color{255, 255, 255});
        }
    }
    // The red corner pixel proves the picture starts at the image's top-left corner and is neither
    // scaled nor centred.
    grid.SetPixel(0, 0, {255, 0, 0});
    form.ControlsForTest().gridPreview.SetPicture(grid);
    PumpMessages(200);
    {
        platform::ScopedWindowDc dc(Wnd(form.ControlsForTest().gridPreview));
        EXPECT_EQ(GetPixel(dc.get(), 0, 0), RGB(255, 0, 0));
        EXPECT_EQ(GetPixel(dc.get(), 15, 5), RGB(0, 0, 255));
        // (224,169) is the last pixel of the 225×170 image, so the rest of the 300×200 picture is
        // cut off.
        EXPECT_EQ(GetPixel(dc.get(), 224, 169), RGB(255, 255, 255));
    }
    EXPECT_TRUE(
        test_support::SaveWindowPicture(top, test_support::ResultsFolder() + L"mainform-main.png"));

    // The user's clicks and typing reach the objects.
    SendMessageW(Wnd(form.ControlsForTest().startStopButton), BM_CLICK, 0, 0);
    // The first click opens the line and fails with one error message, yet the caption turns to
    // STOP and the sample timer runs.
    EXPECT_EQ(WindowText(Wnd(form.ControlsForTest().startStopButton)), L"STOP");
    EXPECT_EQ(messages, std::vector<std::wstring>{
                            L"ComPort Open Error\nCOM4 does not exist on this computer."});
    EXPECT_TRUE(form.ControlsForTest().sampleTimer.Enabled());
    SendMessageW(Wnd(form.ControlsForTest().startStopButton), BM_CLICK, 0, 0);
    EXPECT_EQ(WindowText(Wnd(form.ControlsForTest().startStopButton)), L"START");
    // Text typed into the native edit is what the object's Text returns.
    SetWindowTextW(Wnd(form.ControlsForTest().toggleTargetEdit), L"X010");
    EXPECT_EQ(form.ControlsForTest().toggleTargetEdit.Text(), L"X010");
    form.ControlsForTest().fxModeBox.SetChecked(true);
    form.ShowFxCaptions();
    EXPECT_EQ(SendMessageW(Wnd(form.ControlsForTest().fxModeBox), BM_GETCHECK, 0, 0), BST_CHECKED);
    // With FX mode checked, ShowFxCaptions relabels the step button "+40".
    EXPECT_EQ(WindowText(Wnd(form.ControlsForTest().firstUpButton)), L"+40");

    // A real click on the second tab shows the settings page.
    RECT tab;
    // The item rectangle is in the tab control's client coordinates; ClientToScreen converts it
    // for SetCursorPos.
    SendMessageW(tabs, TCM_GETITEMRECT, 1, reinterpret_cast<LPARAM>(&tab));
    POINT p{(tab.left + tab.right) / 2, (tab.top + tab.bottom) / 2};
    ClientToScreen(tabs, &p);
    // mouse_event clicks whatever lies under the cursor, so the form is brought to the front
    // first.
    SetForegroundWindow(top);
    SetCursorPos(p.x, p.y);
    mouse_event(MOUSEEVENTF_LEFTDOWN, 0, 0, 0, 0);
    mouse_event(MOUSEEVENTF_LEFTUP, 0, 0, 0, 0);
    PumpMessages(300);
    EXPECT_EQ(form.ControlsForTest().pages.ActivePageIndex(), 1);
    EXPECT_TRUE(IsWindowVisible(Wnd(form.ControlsForTest().settingsPage)));
    EXPECT_FALSE(IsWindowVisible(Wnd(form.ControlsForTest().mainPage)));
    EXPECT_TRUE(test_support::SaveWindowPicture(
        top, test_support::ResultsFolder() + L"mainform-settings.png"));

    SetWindowTextW(Wnd(form.ControlsForTest().captWEdit), L"640");
    // Apply copies the edited width into the bridge's settings.
    SendMessageW(Wnd(form.ControlsForTest().applySettingsButton), BM_CLICK, 0, 0);
    EXPECT_EQ(form.OwnBridge().Settings().captW, 640);
    SendMessageW(Wnd(form.ControlsForTest().defaultSettingsButton), BM_CLICK, 0, 0);
    EXPECT_EQ(WindowText(Wnd(form.ControlsForTest().pickXEdit)), L"10");
    // Defaults only refill the edits: pickX shows 10 while the applied pickXOff stays 8.
    EXPECT_EQ(form.OwnBridge().Settings().pickXOff, 8);  // not applied before "更新"
}

TEST_F(MainWindowTest, MovingToAMonitorOfAnotherScaleRescalesEveryWindow) {
    MainWindow form(serial.services, folder.File("pelkan.ini").wstring());
    form.Create();
    form.Show();
    PumpMessages(100);
    HWND top = Wnd(form);
    // 150 % of the current scale; at 96 dpi this is 144.
    const int dpi = static_cast<int>(GetDpiForWindow(top)) * 3 / 2;
    RECT suggested{100, 80, 100 + 400, 80 + 700};
    // What Windows sends when the window lands on a monitor at 150 % of the current scale.
    SendMessageW(top, WM_DPICHANGED, MAKEWPARAM(dpi, dpi), reinterpret_cast<LPARAM>(&suggested));
    PumpMessages(100);
    // The outer size is the client area at the new scale with the frame the system draws at that
    // scale. (A message sent by hand changes no real monitor, so Wine keeps drawing its old frame
    // and the client area itself is not compared.)
    RECT expected{0, 0, MulDiv(248, dpi, 96), MulDiv(460, dpi, 96)};
    // The expected outer size is the scaled client size plus the frame at the new dpi, for the
    // window's own styles.
    AdjustWindowRectExForDpi(&expected, static_cast<DWORD>(GetWindowLongW(top, GWL_STYLE)), FALSE,
                             static_cast<DWORD>(GetWindowLongW(top, GWL_EXSTYLE)),
                             static_cast<UINT>(dpi));
    RECT r;
    GetWindowRect(top, &r);
    // The window takes the suggested rectangle's top-left corner.
    EXPECT_EQ(r.left, 100);
    EXPECT_EQ(r.top, 80);
    EXPECT_EQ(r.right - r.left, expected.right - expected.left);
    EXPECT_EQ(r.bottom - r.top, expected.bottom - expected.top);
    GetClientRect(Wnd(form.ControlsForTest().gridPreview), &r);
    EXPECT_EQ(r.right, MulDiv(225, dpi, 96));
    EXPECT_EQ(r.bottom, MulDiv(170, dpi, 96));
    GetWindowRect(Wnd(form.ControlsForTest().requestedFirstEdit), &r);
    POINT corner{r.left, r.top};
    ScreenToClient(Wnd(form.ControlsForTest().mainPage), &corner);
    // The edit's place inside the main page is its design Left and Top scaled to the new dpi.
    EXPECT_EQ(corner.x, MulDiv(form.ControlsForTest().requestedFirstEdit.Left(), dpi, 96));
    EXPECT_EQ(corner.y, MulDiv(form.ControlsForTest().requestedFirstEdit.Top(), dpi, 96));
    for (ui::Edit* e :
         {&form.ControlsForTest().firstDeviceEdit, &form.ControlsForTest().changedDeviceEdit}) {
        LOGFONTW font{};
        GetObjectW(reinterpret_cast<HFONT>(SendMessageW(Wnd(*e), WM_GETFONT, 0, 0)), sizeof font,
                   &font);
        EXPECT_EQ(font.lfHeight,
                  -MulDiv(e == &form.ControlsForTest().changedDeviceEdit ? 35 : 11, dpi, 96));
    }
    form.SetOnDestroy(nullptr);
}

TEST_F(MainWindowTest, SettingsAreWrittenBesideTheExecutableAndReadBack) {
    // Deleting the file first makes the form start from its defaults.
    const std::wstring path = ExecutableSettingsPath();
    DeleteFileW(path.c_str());
    {
        MainWindow form(serial.services, path);
        form.Create();
        const int outerWidth = form.OuterWidth();
        // Before Show, the window is centred horizontally; for example, with a 1920-pixel screen
        // and a 264-pixel outer width, it sits at 828.
        EXPECT_EQ(form.ScreenLeft(), (GetSystemMetrics(SM_CXSCREEN) - outerWidth) / 2);
        form.Show();
        // Where the user drags it.
        SetWindowPos(Wnd(form), nullptr, 37, 58, 0, 0, SWP_NOSIZE | SWP_NOZORDER);
        PumpMessages(100);
        EXPECT_EQ(form.ScreenLeft(), 37);
        // Closed while minimised, it remembers where it was before.
        ShowWindow(Wnd(form), SW_MINIMIZE);
        PumpMessages(100);
        form.Destroy();
    }
    EXPECT_EQ(GetPrivateProfileIntW(L"Form", L"Left", -1, path.c_str()), 37);
    EXPECT_EQ(GetPrivateProfileIntW(L"Form", L"Top", -1, path.c_str()), 58);
    // The default width is written at close even though nothing set it.
    EXPECT_EQ(GetPrivateProfileIntW(L"Capt", L"captW", -1, path.c_str()), 504);
    // The width is written in hex; 0x190 must read back as 400 in both the settings and the edit.
    WritePrivateProfileStringW(L"Capt", L"captH", L"0x190", path.c_str());

    MainWindow again(serial.services, path);
    again.Create();
    again.Show();
    PumpMessages(100);
    RECT r;
    GetWindowRect(Wnd(again), &r);
    EXPECT_EQ(r.left, 37);
    EXPECT_EQ(r.top, 58);
    EXPECT_EQ(again.OwnBridge().Settings().captH, 400);
    EXPECT_EQ(again.ControlsForTest().captHEdit.Text(), L"400");
    again.SetOnDestroy(nullptr);
    again.Destroy();
    DeleteFileW(path.c_str());
}

// pelkan.exe itself: starts where its settings file says, shows its window, and at close writes
// the settings beside itself.
TEST(PelkanExeTest, StartsWhereTheSettingsSayAndWritesThemAtClose) {
    std::wstring exe;
    // PELKAN_EXE is a narrow path with forward slashes; each character is widened as it stands and
    // '/' becomes '\'.
    for (const char* p = PELKAN_EXE; *p; ++p) exe += *p == '/' ? L'\\' : wchar_t(*p);
    const std::wstring ini = WithIniExtension(exe);
    DeleteFileW(ini.c_str());
    WritePrivateProfileStringW(L"Form", L"Left", L"40", ini.c_str());
    WritePrivateProfileStringW(L"Form", L"Top", L"50", ini.c_str());
    // 0x1F8 is 504; at close it must come back in decimal as "504".
    WritePrivateProfileStringW(L"Capt", L"captW", L"0x1F8", ini.c_str());
    WritePrivateProfileStringW(L"Capt", L"Scale", L"1.5", ini.c_str());
    // No port chosen: what is written back must not depend on the ports this machine has.
    WritePrivateProfileStringW(L"COM", L"PortIndex", L"-1", ini.c_str());

    STARTUPINFOW startup{};
    startup.cb = sizeof startup;
    PROCESS_INFORMATION info{};
    // The path is quoted in case it holds spaces. CreateProcessW may write into the command-line
    // buffer, hence the mutable data().
    std::wstring commandLine = L"\"" + exe + L"\"";
    ASSERT_TRUE(CreateProcessW(exe.c_str(), commandLine.data(), nullptr, nullptr, FALSE, 0, nullptr,
                               nullptr, &startup, &info));
    // These own the process and thread handles, so both are closed on every exit, ASSERT failures
    // included.
    platform::UniqueHandle process(info.hProcess);
    platform::UniqueHandle thread(info.hThread);
    HWND wnd = nullptr;
    // Polls for up to 300 × 50 ms = 15 s until a window of that class and caption exists and is
    // visible.
    for (int i = 0; i < 300 && !wnd; ++i) {
        wnd = FindWindowW(L"PelkanForm", L"Pelkan 1.02");
        if (wnd && !IsWindowVisible(wnd)) wnd = nullptr;
        if (!wnd) Sleep(50);
    }
    ASSERT_NE(wnd, nullptr) << "pelkan.exe showed no window";
    // Gives the window time to settle before its position and picture are read.
    Sleep(300);
    RECT r;
    GetWindowRect(wnd, &r);
    EXPECT_EQ(r.left, 40);
    EXPECT_EQ(r.top, 50);
    EXPECT_TRUE(
        test_support::SaveWindowPicture(wnd, test_support::ResultsFolder() + L"pelkan-exe.png"));

    // The window is moved as a user would, then closed through WM_CLOSE so the exe writes its
    // settings; the wait below allows 20 s for it to exit.
    SetWindowPos(wnd, nullptr, 60, 70, 0, 0, SWP_NOSIZE | SWP_NOZORDER);
    Sleep(100);
    PostMessageW(wnd, WM_CLOSE, 0, 0);
    ASSERT_EQ(WaitForSingleObject(process.get(), 20000), WAIT_OBJECT_0);
    // Starting at 1 makes a failed GetExitCodeProcess fail the check instead of passing.
    DWORD exitCode = 1;
    GetExitCodeProcess(process.get(), &exitCode);
    EXPECT_EQ(exitCode, 0u);

    EXPECT_EQ(GetPrivateProfileIntW(L"Form", L"Left", -1, ini.c_str()), 60);
    EXPECT_EQ(GetPrivateProfileIntW(L"Form", L"Top", -1, ini.c_str()), 70);
    // The fallback is 0, so only a written -1 passes.
    EXPECT_EQ(GetPrivateProfileIntW(L"COM", L"PortIndex", 0, ini.c_str()), -1);
    wchar_t text[32] = {};
    GetPrivateProfileStringW(L"Capt", L"captW", L"", text, 32, ini.c_str());
    EXPECT_STREQ(text, L"504");
    GetPrivateProfileStringW(L"Capt", L"Scale", L"", text, 32, ini.c_str());
    EXPECT_STREQ(text, L"1.5");
    // pickXOff was never in the file; its default 8 is written at close.
    GetPrivateProfileStringW(L"Capt", L"pickXOff", L"", text, 32, ini.c_str());
    EXPECT_STREQ(text, L"8");
}

}  // namespace
