// The window routines shared by the tick and the automation.
#include "app/monitor_windows.h"

#include "app/cell_colours.h"

namespace {
const std::wstring kFrameClass = L"KorvexFrameWnd";
}  // namespace

Wnd FindFrameWindow(Desktop& desktop) { return desktop.FindWindowByClass(kFrameClass); }

std::optional<std::wstring> GetWndText(Desktop& desktop, Wnd wnd) {
    const std::optional<int32_t> length = desktop.SendGetTextLength(wnd);
    if (!length) return std::nullopt;
    if (*length <= 0) return std::wstring();
    return desktop.SendGetText(wnd, *length + 1);
}

bool SetWndText(Desktop& desktop, Wnd wnd, const std::wstring& text) {
    if (wnd == kNoWnd) return false;
    return desktop.SendSetText(wnd, text);
}

std::wstring GetWndClass(Desktop& desktop, Wnd wnd) {
    if (!desktop.IsWindow(wnd)) return {};
    return desktop.GetWindowClass(wnd, 50);
}

bool KeysReach(Desktop& desktop, Wnd wnd) {
    const Wnd root = desktop.GetRootWindow(wnd);
    if (root == kNoWnd || desktop.GetForegroundWindow() != root) return false;
    const Wnd focus = desktop.GetFocusOf(root);
    if (wnd != root) return focus == wnd;
    return focus != kNoWnd && desktop.GetRootWindow(focus) == root;
}

bool PressKey(Desktop& desktop, Wnd wnd, uint8_t virtualKey, std::wstring* whyNot) {
    const Wnd root = desktop.GetRootWindow(wnd);
    if (root == kNoWnd) return false;
    // A refused foreground leaves another program in front, and the key would be typed there.
    if (!desktop.SetForegroundWindow(root)) {
        const Wnd front = desktop.GetForegroundWindow();
        if (whyNot && front != kNoWnd && front != root && !desktop.Answers(front))
            *whyNot = desktop.GetWindowTitle(front, 255) + L", in front, does not answer";
        return false;
    }
    // A child takes the focus, or the key would land in whichever control of its program had it.
    if (wnd != root && !desktop.FocusWindow(wnd)) return false;
    if (!KeysReach(desktop, wnd)) return false;
    return desktop.SendKeys({KeyDown(virtualKey), KeyUp(virtualKey)});
}

bool CaptureScreen(Desktop& desktop, int32_t x, int32_t y, int32_t width, int32_t height,
                   ui::Bitmap& bitmap) {
    bitmap.SetSize(width, height);
    return desktop.CaptureScreen(x, y, bitmap);
}

int8_t ScreenPointState(Desktop& desktop, DesktopPoint point) {
    ui::Bitmap pixel;
    if (!CaptureScreen(desktop, point.x, point.y, 1, 1, pixel)) return -1;
    return CellStateOf(pixel.Pixel(0, 0));
}
