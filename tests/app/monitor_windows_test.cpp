// The window routines the tick and the automation share, on the fake desktop.
#include "app/monitor_windows.h"

#include <gtest/gtest.h>

#include "tests/support/bridge/monitor_scene.h"

namespace {

TEST(WindowRoutinesTest, TextsClassesAndTheKeyForAChildThatRefusesTheFocus) {
    FakeDesktop d;
    MonitorScene s(d);
    EXPECT_EQ(GetWndText(d, s.field), L"X000");
    EXPECT_EQ(GetWndText(d, kNoWnd), L"");
    EXPECT_FALSE(SetWndText(d, kNoWnd, L"X"));
    EXPECT_EQ(GetWndClass(d, s.grid), L"SPR32AU70_SpreadSheet");
    EXPECT_EQ(GetWndClass(d, 0xdead), L"");
    d.Get(s.grid).className = std::wstring(60, L'c');
    EXPECT_EQ(GetWndClass(d, s.grid), std::wstring(49, L'c'));

    d.Get(s.field).acceptsFocus = false;
    d.events.clear();
    EXPECT_FALSE(PressKey(d, s.field, vk::Return));
    for (const auto& e : d.events) EXPECT_NE(e.kind, DesktopEvent::Kind::Key);

    // A top-level window: foreground request, then the key, as before.
    Wnd box = s.ShowRejectionBox();
    d.events.clear();
    EXPECT_TRUE(PressKey(d, box, vk::Return));
    ASSERT_EQ(d.events.size(), 3u);
    EXPECT_EQ(d.events[0], DesktopEvent::Foreground(box));
    EXPECT_EQ(d.events[1].value, vk::Return);
    EXPECT_EQ(d.events[2].flags, kKeyEventKeyUp);
}

}  // namespace
