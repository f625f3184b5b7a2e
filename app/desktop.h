// The desktop seam: every window-manager and screen operation that grid capture and monitor
// automation perform on other programs' windows.
#pragma once
#include <cstdint>
#include <functional>
#include <initializer_list>
#include <optional>
#include <span>
#include <string>
#include <vector>

#include "ui/bitmap.h"

// A window of any program; 0 is the null window. On Windows it holds the HWND's value.
using Wnd = std::uintptr_t;
constexpr Wnd kNoWnd = 0;

struct DesktopPoint {
    int32_t x = 0;
    int32_t y = 0;
    bool operator==(const DesktopPoint&) const = default;
};

struct DesktopRect {
    int32_t left = 0;
    int32_t top = 0;
    int32_t right = 0;
    int32_t bottom = 0;
    bool operator==(const DesktopRect&) const = default;
};

// Virtual keys and input flags as the Windows API numbers them.
namespace vk {
constexpr uint8_t Return = 13;
constexpr uint8_t Shift = 16;
constexpr uint8_t Escape = 27;
}  // namespace vk
constexpr uint32_t kKeyEventKeyUp = 0x0002;  // KEYEVENTF_KEYUP

// One key of a sequence the program types, going down or coming up.
struct KeyStroke {
    uint8_t virtualKey = 0;
    bool up = false;
    bool operator==(const KeyStroke&) const = default;
};
constexpr KeyStroke KeyDown(uint8_t virtualKey) { return {virtualKey, false}; }
constexpr KeyStroke KeyUp(uint8_t virtualKey) { return {virtualKey, true}; }

// The mouse's physical buttons, as SendInput names them (MOUSEEVENTF_LEFTDOWN, ...RIGHTDOWN).
enum class MouseButton { Left, Right };

// An absolute mouse position as SendInput takes it with MOUSEEVENTF_VIRTUALDESK: 0 to 65535 across
// the virtual screen (all displays, whose left or top edge may lie at negative coordinates).
struct NormalisedPoint {
    int32_t dx = 0;
    int32_t dy = 0;
};
// The normalised position that the system maps back onto the pixel at `point`: the pixel's centre,
// so that the system's truncation lands on the pixel itself. Points off the virtual screen are
// clamped to its edge.
NormalisedPoint NormaliseToVirtualScreen(DesktopPoint point, const DesktopRect& virtualScreen);
// The pixel the system moves the cursor to for a normalised position: left + dx * width / 65536,
// truncated (and the same downwards).
DesktopPoint PixelOfNormalised(NormalisedPoint point, const DesktopRect& virtualScreen);

// What may hide parts of a window on the screen (see Desktop::WindowsOver).
struct WindowOverlaps {
    // The visible windows that lie over it: the top-level windows ahead of its top-level window,
    // the siblings ahead of it and of each of its ancestors, and its own children.
    std::vector<DesktopRect> over;
    // How many of `over`, from its start, are windows inside wnd's own top-level window (its
    // children and the siblings ahead of it and of its ancestors short of the top level): what a
    // copy of wnd's own pixels shows over it, where the rest are other top-level windows.
    size_t inOwnWindow = 0;
    // Where its ancestors let it show: its rectangle within their client areas; empty when it or
    // an ancestor is hidden or minimised.
    DesktopRect shownIn{};
};

// How a program draws its windows for the display's scale, as the system reports it for a window.
enum class DpiAwareness {
    Unaware,          // drawn at 96 DPI and stretched by the system to the monitor's scale
    SystemAware,      // drawn at the system DPI and stretched to the monitor's when they differ
    PerMonitorAware,  // drawn at its monitor's DPI by the program itself; never stretched
};
struct WindowDpi {
    DpiAwareness awareness = DpiAwareness::Unaware;
    uint32_t windowDpi = 96;   // GetDpiForWindow: 96 unaware, the system DPI system-aware
    uint32_t monitorDpi = 96;  // the effective DPI of the monitor that holds most of the window
    bool operator==(const WindowDpi&) const = default;
};

// The longest the bridge waits for the monitor's thread to answer one message. A monitor that
// stops answering must not stop the bridge: a tick or an action gives up at the first call that
// goes unanswered, and the commands waiting meanwhile are answered within a second.
constexpr uint32_t kMonitorCallTimeoutMs = 400;

// One operation per call of the window manager or the display that the bridge makes; each
// behaves as its Windows namesake. Main thread only.
class Desktop {
  public:
    virtual ~Desktop() = default;

    // FindWindowW with a class and no title / with no class and an exact title.
    virtual Wnd FindWindowByClass(const std::wstring& className) = 0;
    virtual Wnd FindWindowByTitle(const std::wstring& title) = 0;
    // EnumChildWindows: every descendant of parent, depth first in Z order, until visit gives
    // false.
    virtual void EnumChildWindows(Wnd parent, const std::function<bool(Wnd)>& visit) = 0;
    // GetWindow with GW_CHILD / GW_HWNDNEXT; null for a null window or none.
    virtual Wnd GetFirstChild(Wnd wnd) = 0;
    virtual Wnd GetNextSibling(Wnd wnd) = 0;
    // GetAncestor with GA_ROOT: the top-level window that holds wnd (wnd itself when it is one).
    virtual Wnd GetRootWindow(Wnd wnd) = 0;
    // IsChild: whether wnd lies inside ancestor (a child, or a child's child, and so on).
    virtual bool IsDescendant(Wnd ancestor, Wnd wnd) = 0;

    // GetWindowTextW into a buffer of the given capacity (at most capacity - 1 characters).
    virtual std::wstring GetWindowTitle(Wnd wnd, int32_t capacity) = 0;
    // WM_GETTEXTLENGTH / WM_GETTEXT (capacity in characters, terminator included) / WM_SETTEXT,
    // sent with SendMessageTimeoutW: each waits at most kMonitorCallTimeoutMs and gives up at
    // once on a window whose thread the system reports hung; messages sent to this thread are
    // handled while it waits. nullopt / false only when the window exists and did not answer; a
    // window that does not exist gives 0, the empty text, true.
    virtual std::optional<int32_t> SendGetTextLength(Wnd wnd) = 0;
    virtual std::optional<std::wstring> SendGetText(Wnd wnd, int32_t capacity) = 0;
    virtual bool SendSetText(Wnd wnd, const std::wstring& text) = 0;
    // WM_NULL the same way: whether wnd's thread takes messages now (true for no window).
    virtual bool Answers(Wnd wnd) = 0;
    // Posts a key press to wnd's message queue: WM_KEYDOWN then WM_KEYUP (PostMessageW, lParam
    // with a repeat count of 1 and the key's scan code), as the keyboard would deliver them to the
    // window with the focus. It needs neither the foreground nor the focus, and nothing else on the
    // desktop sees it: no other window gets the key, the last-input time does not move. The window
    // handles it when its thread next takes its messages; a window that acts on the keyboard's own
    // state (GetKeyState, GetAsyncKeyState) rather than its messages may ignore it. False when the
    // window does not exist or the system refused the post (a program of a higher integrity level;
    // a queue that is full).
    virtual bool PostKey(Wnd wnd, uint8_t virtualKey) = 0;
    // GetClassNameW into a buffer of the given capacity.
    virtual std::wstring GetWindowClass(Wnd wnd, int32_t capacity) = 0;

    virtual bool IsWindow(Wnd wnd) = 0;
    virtual bool IsWindowVisible(Wnd wnd) = 0;
    virtual bool IsWindowEnabled(Wnd wnd) = 0;
    virtual bool IsIconic(Wnd wnd) = 0;
    // GetWindowRect; false and the rectangle untouched on failure.
    virtual bool GetWindowRect(Wnd wnd, DesktopRect& rect) = 0;
    virtual Wnd WindowFromPoint(DesktopPoint point) = 0;
    // What may hide parts of wnd (GetWindow, GetAncestor, GetWindowLongW, GetWindowRect,
    // GetClientRect; EnumWindows when the Z order changes meanwhile): a point of wnd inside shownIn and inside none of the
    // rectangles over it shows wnd, and only other points need WindowFromPoint. A handful of calls
    // where a hit test per sample point would be a hundred and more. nullopt when wnd does not
    // exist.
    virtual std::optional<WindowOverlaps> WindowsOver(Wnd wnd) = 0;
    // The window's awareness and DPI and its monitor's effective DPI (GetWindowDpiAwarenessContext,
    // GetDpiForWindow, MonitorFromWindow and GetDpiForMonitor); nullopt when the system cannot
    // tell (no such window, or a Windows that has not these calls).
    virtual std::optional<WindowDpi> GetWindowDpi(Wnd wnd) = 0;

    // EnumWindows: the top-level windows, topmost first.
    virtual std::vector<Wnd> TopLevelWindows() = 0;
    // GetWindowThreadProcessId: the process that owns the window; 0 for none.
    virtual uint32_t GetWindowProcessId(Wnd wnd) = 0;
    // Whether the process runs at a higher integrity level than this program, as a program run
    // as administrator does beside one that is not: the system then refuses this program's sends
    // to its windows and drops the keys and clicks synthesised for them. The levels come from
    // the two processes' tokens (TokenIntegrityLevel); the system keeps a higher level's token
    // from a lower one, so access denied on the way counts as higher. False for no such process
    // and for any other failure.
    virtual bool RunsAboveThisProgram(uint32_t process) = 0;
    // How many sends (the Send... calls and Answers) the system has refused with access denied
    // since this desktop was made: the sign, on a send, of a window whose program runs at a
    // higher integrity level. Such a send also counts as not answered.
    virtual uint64_t RefusedSends() = 0;

    // Brings wnd's top-level window to the front: SetForegroundWindow, and when the system
    // refuses that to a program in the background, once more while this thread shares the
    // input of the foreground window's thread (which the system permits). While shared, the
    // call waits for that thread to let the foreground go, so the foreground window is first
    // asked a WM_NULL as Answers asks it: a thread that does not answer within the monitor call
    // time-out (or that the system reports hung) is not shared with, and the foreground stays
    // where it is. True when wnd is then the foreground window.
    virtual bool SetForegroundWindow(Wnd wnd) = 0;
    // SetForegroundWindow alone, for wnd's top-level window: a request the system refuses to a
    // program in the background (it flashes the window's taskbar button instead). True when the
    // window is then the foreground window.
    virtual bool RequestForeground(Wnd wnd) = 0;
    virtual Wnd GetForegroundWindow() = 0;
    // How long ago the session's last keyboard or mouse input came (GetTickCount less
    // GetLastInputInfo), synthesised input included; nullopt when the system does not say.
    virtual std::optional<uint32_t> MillisecondsSinceLastInput() = 0;
    // Whether the session's input goes to this program's desktop now. False while the workstation
    // is locked, a secure screen saver runs, the session is disconnected or another user's is on
    // the console: then a screen copy fails or comes back black and synthesised input reaches
    // nothing. OpenInputDesktop fails or opens another desktop than "Default".
    virtual bool SessionShowsDesktop() = 0;
    // Gives wnd, a window of any thread, the keyboard focus of its thread: attaches to that
    // thread's input for SetFocus and detaches at once. False, without trying, when that thread
    // does not answer within the time-out; otherwise true when wnd then has the focus.
    virtual bool FocusWindow(Wnd wnd) = 0;
    // The window that has the keyboard focus in wnd's thread (GetGUIThreadInfo); null for none.
    virtual Wnd GetFocusOf(Wnd wnd) = 0;
    // The program's own input: every key, click and cursor move it makes goes through these three
    // and nowhere else. Each tells the own-input listener (OwnInputListener) once the system has
    // it: the session counts synthesised input as input (GetLastInputInfo), and it is no
    // person's.
    // Keys in one SendInput call: the system does not interleave other input with one call's
    // events, so a person's key typed meanwhile lands before or after them, never between.
    // True when the system took every one.
    bool SendKeys(std::initializer_list<KeyStroke> keys);
    // A primary click at a point of the virtual screen: one SendInput call with an absolute move
    // there (normalised over the virtual screen), the button down and the button up. The system
    // does not interleave other input with one call's events, so the click lands at the point
    // whatever the person does with the mouse meanwhile; it leaves the cursor there. With the
    // buttons swapped (MouseButtonsSwapped) the system takes the physical right button as the
    // primary one, synthesised buttons included: the right one is sent then. True when the
    // system took all three events.
    bool ClickAt(DesktopPoint point);
    void SetCursorPos(DesktopPoint point);
    // GetSystemMetrics(SM_SWAPBUTTON): the person made the right button the primary one.
    virtual bool MouseButtonsSwapped() = 0;

    // The virtual screen's rectangle (GetSystemMetrics SM_XVIRTUALSCREEN and the three others).
    virtual DesktopRect VirtualScreen() = 0;
    virtual bool GetCursorPos(DesktopPoint& point) = 0;
    virtual void Sleep(uint32_t milliseconds) = 0;

    // Copies the screen rectangle of the bitmap's size at (x, y) into it (CreateDCW "DISPLAY",
    // BitBlt SRCCOPY in horizontal bands, DeleteDC). False when nothing could be copied.
    virtual bool CaptureScreen(int32_t x, int32_t y, ui::Bitmap& bitmap) = 0;
    // Copies the window's own pixels, as it draws them whether covered or not, into the bitmap
    // (sized by the caller to the window's rectangle; its top-left pixel is the window's):
    // PrintWindow with PW_RENDERFULLCONTENT, which the system answers from the window's
    // composed content on Windows 8.1 and later and otherwise by sending the window WM_PRINT.
    // The window's thread is asked first whether it answers (as Answers, bounded by the monitor
    // call time-out) and a thread that does not is not asked to draw. The bitmap is black before
    // the copy, so a window that draws nothing into the copy (Wine does not carry WM_PRINT to
    // another program) leaves it black. False when the window does not exist, did not answer
    // or could not be copied.
    virtual bool CaptureWindow(Wnd wnd, ui::Bitmap& bitmap) = 0;

  protected:
    // What SendKeys, ClickAt and SetCursorPos send: SendInput with the keys (scan code 0);
    // SendInput with the move and the given physical button down and up; SetCursorPos.
    virtual bool SynthesiseKeys(std::span<const KeyStroke> keys) = 0;
    virtual bool SynthesiseClick(DesktopPoint point, MouseButton button) = 0;
    virtual void PlaceCursor(DesktopPoint point) = 0;
};

// Told of each key, click and cursor move the program synthesises, on whichever desktop, once the
// system has it. The latest made is the one told; one made while another lives puts that one
// back when it ends. Main thread only.
class OwnInputListener {
  public:
    explicit OwnInputListener(std::function<void()> told);
    ~OwnInputListener();
    OwnInputListener(const OwnInputListener&) = delete;
    OwnInputListener& operator=(const OwnInputListener&) = delete;

  private:
    friend class Desktop;
    std::function<void()> told_;
    OwnInputListener* previous_;
};

// The desktop the program runs on: the real one on Windows, an absent one on the host
// (app/absent_desktop.h).
// Tests put their own in place with SetDesktopForTest (null restores the default).
Desktop& SystemDesktop();
void SetDesktopForTest(Desktop* desktop);
