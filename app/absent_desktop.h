// The host build's desktop: there is none. The host build has no window manager holding other
// programs' windows, so this desktop finds no window, copies nothing and takes no key, click or
// text; a bridge built for the host runs on it and reports the monitor not found. Tests put a
// desktop of their own in place (SetDesktopForTest).
//
// Where Desktop defines the answer for a window that does not exist, this gives that answer: the
// sends give 0, the empty text and true without reaching anything, as they do on Windows for a
// closed window. Everything that needs a screen, a cursor or the system's input fails.
#pragma once
#include <chrono>
#include <thread>

#include "app/desktop.h"

class AbsentDesktop final : public Desktop {
  public:
    Wnd FindWindowByClass(const std::wstring&) override { return kNoWnd; }
    Wnd FindWindowByTitle(const std::wstring&) override { return kNoWnd; }
    void EnumChildWindows(Wnd, const std::function<bool(Wnd)>&) override {}
    Wnd GetFirstChild(Wnd) override { return kNoWnd; }
    Wnd GetNextSibling(Wnd) override { return kNoWnd; }
    Wnd GetRootWindow(Wnd) override { return kNoWnd; }
    bool IsDescendant(Wnd, Wnd) override { return false; }

    std::wstring GetWindowTitle(Wnd, int32_t) override { return {}; }
    std::optional<int32_t> SendGetTextLength(Wnd) override { return 0; }
    std::optional<std::wstring> SendGetText(Wnd, int32_t) override { return std::wstring(); }
    bool SendSetText(Wnd, const std::wstring&) override { return true; }
    bool PostKey(Wnd, uint8_t) override { return false; }
    bool Answers(Wnd) override { return true; }
    std::wstring GetWindowClass(Wnd, int32_t) override { return {}; }

    bool IsWindow(Wnd) override { return false; }
    bool IsWindowVisible(Wnd) override { return false; }
    bool IsWindowEnabled(Wnd) override { return false; }
    bool IsIconic(Wnd) override { return false; }
    bool GetWindowRect(Wnd, DesktopRect&) override { return false; }
    Wnd WindowFromPoint(DesktopPoint) override { return kNoWnd; }
    std::optional<WindowOverlaps> WindowsOver(Wnd) override { return std::nullopt; }
    std::optional<WindowDpi> GetWindowDpi(Wnd) override { return std::nullopt; }

    std::vector<Wnd> TopLevelWindows() override { return {}; }
    uint32_t GetWindowProcessId(Wnd) override { return 0; }
    bool RunsAboveThisProgram(uint32_t) override { return false; }
    uint64_t RefusedSends() override { return 0; }

    bool SetForegroundWindow(Wnd) override { return false; }
    bool RequestForeground(Wnd) override { return false; }
    Wnd GetForegroundWindow() override { return kNoWnd; }
    // No system to ask: only the program's own signs of a person count.
    std::optional<uint32_t> MillisecondsSinceLastInput() override { return std::nullopt; }
    // Nothing is locked; a tick is to say that the monitor is not there, not that the screen is.
    bool SessionShowsDesktop() override { return true; }
    bool FocusWindow(Wnd) override { return false; }
    Wnd GetFocusOf(Wnd) override { return kNoWnd; }
    bool MouseButtonsSwapped() override { return false; }
    DesktopRect VirtualScreen() override { return {}; }
    bool GetCursorPos(DesktopPoint&) override { return false; }
    // A wait is still a wait: the caller asked for the time to pass.
    void Sleep(uint32_t milliseconds) override {
        std::this_thread::sleep_for(std::chrono::milliseconds(milliseconds));
    }

    bool CaptureScreen(int32_t, int32_t, ui::Bitmap&) override { return false; }
    bool CaptureWindow(Wnd, ui::Bitmap&) override { return false; }

  protected:
    bool SynthesiseKeys(std::span<const KeyStroke>) override { return false; }
    bool SynthesiseClick(DesktopPoint, MouseButton) override { return false; }
    void PlaceCursor(DesktopPoint) override {}
};
