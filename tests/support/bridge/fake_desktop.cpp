// The scripted desktop in memory.
#include "tests/support/bridge/fake_desktop.h"

#include <algorithm>
#include <cstring>
#include <stdexcept>

FakeDesktop::FakeDesktop(int32_t screenWidth, int32_t screenHeight, DesktopPoint origin)
    : origin_(origin) {
    screen_.SetSize(screenWidth, screenHeight);
}

Wnd FakeDesktop::AddWindow(Wnd parent, const std::wstring& className, const std::wstring& text,
                           DesktopRect rect) {
    Wnd wnd = nextWnd_;
    nextWnd_ += 4;
    Window& w = windows_[wnd];
    w.parent = parent;
    w.className = className;
    w.text = text;
    w.rect = rect;
    if (parent == kNoWnd) {
        topLevel_.insert(topLevel_.begin(), wnd);
    } else {
        Get(parent).children.push_back(wnd);
    }
    return wnd;
}

void FakeDesktop::DestroyWindow(Wnd wnd) {
    Window w = Get(wnd);
    for (Wnd child : w.children) DestroyWindow(child);
    auto& siblings = SiblingsOf(wnd);
    siblings.erase(std::find(siblings.begin(), siblings.end(), wnd));
    windows_.erase(wnd);
    if (foreground_ == wnd) foreground_ = kNoWnd;
    focusIn_.erase(wnd);
    for (auto& [root, focus] : focusIn_)
        if (focus == wnd) focus = kNoWnd;
}

FakeDesktop::Window& FakeDesktop::Get(Wnd wnd) {
    auto it = windows_.find(wnd);
    if (it == windows_.end()) throw std::logic_error("FakeDesktop: no such window");
    return it->second;
}

std::vector<Wnd>& FakeDesktop::SiblingsOf(Wnd wnd) {
    Wnd parent = Get(wnd).parent;
    return parent == kNoWnd ? topLevel_ : Get(parent).children;
}

void FakeDesktop::BringToTop(Wnd wnd) {
    Wnd root = GetRootWindow(wnd);
    topLevel_.erase(std::find(topLevel_.begin(), topLevel_.end(), root));
    topLevel_.insert(topLevel_.begin(), root);
}

void FakeDesktop::FillScreen(DesktopRect rect, ui::Color colour) {
    // Clipped once, then written row by row: scenes repaint after every change they see, and the
    // fuzz targets build a desktop per input.
    rect = {rect.left - origin_.x, rect.top - origin_.y, rect.right - origin_.x,
            rect.bottom - origin_.y};
    const int32_t left = std::max(rect.left, 0), right = std::min(rect.right, screen_.Width());
    const int32_t top = std::max(rect.top, 0), bottom = std::min(rect.bottom, screen_.Height());
    for (int32_t y = top; y < bottom; ++y) {
        uint8_t* p = screen_.ScanLine(y) + 3 * left;
        for (int32_t x = left; x < right; ++x, p += 3) {
            p[0] = colour.blue;
            p[1] = colour.green;
            p[2] = colour.red;
        }
    }
}

void FakeDesktop::MoveWindow(Wnd wnd, int32_t dx, int32_t dy) {
    Window& w = Get(wnd);
    w.rect = {w.rect.left + dx, w.rect.top + dy, w.rect.right + dx, w.rect.bottom + dy};
    for (Wnd child : w.children) MoveWindow(child, dx, dy);
}

void FakeDesktop::Record(DesktopEvent event) {
    events.push_back(event);
    if (onEvent) onEvent(event);
}

Wnd FakeDesktop::FindWindowByClass(const std::wstring& className) {
    for (Wnd wnd : topLevel_)
        if (Get(wnd).className == className) return wnd;
    return kNoWnd;
}

Wnd FakeDesktop::FindWindowByTitle(const std::wstring& title) {
    for (Wnd wnd : topLevel_)
        if (Get(wnd).text == title) return wnd;
    return kNoWnd;
}

bool FakeDesktop::EnumBelow(Wnd parent, const std::function<bool(Wnd)>& visit) {
    // Copied: a callback may change the tree.
    std::vector<Wnd> children = Get(parent).children;
    for (Wnd child : children) {
        if (!windows_.count(child)) continue;
        if (!visit(child)) return false;
        if (windows_.count(child) && !EnumBelow(child, visit)) return false;
    }
    return true;
}

void FakeDesktop::EnumChildWindows(Wnd parent, const std::function<bool(Wnd)>& visit) {
    if (IsWindow(parent)) EnumBelow(parent, visit);
}

Wnd FakeDesktop::GetFirstChild(Wnd wnd) {
    if (!IsWindow(wnd) || Get(wnd).children.empty()) return kNoWnd;
    return Get(wnd).children.front();
}

Wnd FakeDesktop::GetNextSibling(Wnd wnd) {
    if (!IsWindow(wnd)) return kNoWnd;
    auto& siblings = SiblingsOf(wnd);
    auto it = std::find(siblings.begin(), siblings.end(), wnd);
    return ++it == siblings.end() ? kNoWnd : *it;
}

Wnd FakeDesktop::GetRootWindow(Wnd wnd) {
    if (!IsWindow(wnd)) return kNoWnd;
    while (Get(wnd).parent != kNoWnd) wnd = Get(wnd).parent;
    return wnd;
}

bool FakeDesktop::IsDescendant(Wnd ancestor, Wnd wnd) {
    if (!IsWindow(ancestor) || !IsWindow(wnd)) return false;
    for (Wnd p = Get(wnd).parent; p != kNoWnd; p = Get(p).parent)
        if (p == ancestor) return true;
    return false;
}

std::wstring FakeDesktop::GetWindowTitle(Wnd wnd, int32_t capacity) {
    if (!IsWindow(wnd) || capacity <= 0) return {};
    return Get(wnd).text.substr(0, static_cast<size_t>(capacity - 1));
}

bool FakeDesktop::Answers(Wnd wnd) {
    if (!IsWindow(wnd)) return true;
    switch (Get(GetRootWindow(wnd)).answers) {
        case Window::Answer::Yes:
            return true;
        case Window::Answer::Silent:
            Record(DesktopEvent::NoAnswer(wnd, kMonitorCallTimeoutMs));
            return false;
        case Window::Answer::ReportedHung:
            break;
    }
    Record(DesktopEvent::NoAnswer(wnd, 0));
    return false;
}

std::optional<int32_t> FakeDesktop::SendGetTextLength(Wnd wnd) {
    if (!Answers(wnd)) return std::nullopt;
    return IsWindow(wnd) ? static_cast<int32_t>(Get(wnd).text.size()) : 0;
}

std::optional<std::wstring> FakeDesktop::SendGetText(Wnd wnd, int32_t capacity) {
    if (!Answers(wnd)) return std::nullopt;
    return GetWindowTitle(wnd, capacity);
}

bool FakeDesktop::SendSetText(Wnd wnd, const std::wstring& text) {
    // The system refuses the message before it reaches the program, hung or not.
    if (Above(wnd)) {
        ++refusedSends_;
        Record(DesktopEvent::Refused(wnd));
        return false;
    }
    if (!Answers(wnd)) return false;
    if (IsWindow(wnd)) Get(wnd).text = text;
    Record(DesktopEvent::SetText(wnd, text));
    return true;
}

std::wstring FakeDesktop::GetWindowClass(Wnd wnd, int32_t capacity) {
    ++classQueries;
    if (!IsWindow(wnd) || capacity <= 0) return {};
    return Get(wnd).className.substr(0, static_cast<size_t>(capacity - 1));
}

bool FakeDesktop::IsWindow(Wnd wnd) { return windows_.count(wnd) != 0; }

bool FakeDesktop::IsWindowVisible(Wnd wnd) {
    // Visible means the window and all its ancestors are shown.
    if (wnd == kNoWnd) return false;
    for (; wnd != kNoWnd; wnd = Get(wnd).parent)
        if (!IsWindow(wnd) || !Get(wnd).visible) return false;
    return true;
}

bool FakeDesktop::IsWindowEnabled(Wnd wnd) { return IsWindow(wnd) && Get(wnd).enabled; }

bool FakeDesktop::IsIconic(Wnd wnd) { return IsWindow(wnd) && Get(wnd).iconic; }

bool FakeDesktop::GetWindowRect(Wnd wnd, DesktopRect& rect) {
    if (!IsWindow(wnd)) return false;
    rect = Get(wnd).rect;
    return true;
}

static bool Inside(const DesktopRect& r, DesktopPoint p) {
    return p.x >= r.left && p.x < r.right && p.y >= r.top && p.y < r.bottom;
}

Wnd FakeDesktop::HitTest(Wnd wnd, DesktopPoint point) {
    for (Wnd child : Get(wnd).children) {
        const Window& c = Get(child);
        // A minimised child (a document window inside its frame) no longer lies over its place;
        // a disabled child takes no mouse input, which goes to its parent.
        if (c.visible && !c.iconic && c.enabled && Inside(c.rect, point))
            return HitTest(child, point);
    }
    return wnd;
}

Wnd FakeDesktop::WindowFromPoint(DesktopPoint point) {
    ++hitTests;
    for (Wnd wnd : topLevel_) {
        const Window& w = Get(wnd);
        if (w.visible && !w.iconic && Inside(w.rect, point)) return HitTest(wnd, point);
    }
    return kNoWnd;
}

std::optional<WindowOverlaps> FakeDesktop::WindowsOver(Wnd wnd) {
    if (!IsWindow(wnd)) return std::nullopt;
    WindowOverlaps o;
    o.shownIn = Get(wnd).rect;
    const auto add = [&](Wnd w) {
        const Window& x = Get(w);
        if (x.visible && !x.iconic) o.over.push_back(x.rect);
    };
    for (Wnd child : Get(wnd).children) add(child);
    bool shown = true;
    for (Wnd a = wnd; a != kNoWnd; a = Get(a).parent) {
        shown = shown && Get(a).visible && !Get(a).iconic;
        if (Get(a).parent == kNoWnd) o.inOwnWindow = o.over.size();
        for (Wnd sibling : SiblingsOf(a)) {
            if (sibling == a) break;
            add(sibling);
        }
        const Wnd parent = Get(a).parent;
        if (parent == kNoWnd) break;
        const DesktopRect& p = Get(parent).rect;
        o.shownIn = {std::max(o.shownIn.left, p.left), std::max(o.shownIn.top, p.top),
                     std::min(o.shownIn.right, p.right), std::min(o.shownIn.bottom, p.bottom)};
    }
    if (!shown || o.shownIn.left >= o.shownIn.right || o.shownIn.top >= o.shownIn.bottom)
        o.shownIn = {};
    return o;
}

std::optional<WindowDpi> FakeDesktop::GetWindowDpi(Wnd wnd) {
    if (dpiUnknown || !IsWindow(wnd)) return std::nullopt;
    const Window& top = Get(GetRootWindow(wnd));
    // The effective DPI of the monitor with the largest part of wnd's own rectangle.
    uint32_t dpi = monitorDpi;
    int64_t most = -1;
    const DesktopRect& r = Get(wnd).rect;
    for (const Monitor& m : monitors) {
        const int64_t w = std::max(0, std::min(r.right, m.rect.right) - std::max(r.left, m.rect.left));
        const int64_t h = std::max(0, std::min(r.bottom, m.rect.bottom) - std::max(r.top, m.rect.top));
        if (w * h > most) {
            most = w * h;
            dpi = m.dpi;
        }
    }
    return WindowDpi{top.awareness, top.dpi, dpi};
}

std::vector<Wnd> FakeDesktop::TopLevelWindows() { return topLevel_; }

uint32_t FakeDesktop::GetWindowProcessId(Wnd wnd) {
    return IsWindow(wnd) ? Get(GetRootWindow(wnd)).process : 0;
}

bool FakeDesktop::RunsAboveThisProgram(uint32_t process) {
    if (process == 0) return false;
    if (tokenRefused.count(process)) return true;
    auto it = integrity.find(process);
    return it != integrity.end() && it->second > ownIntegrity;
}

bool FakeDesktop::Above(Wnd wnd) {
    return IsWindow(wnd) && RunsAboveThisProgram(GetWindowProcessId(wnd));
}

bool FakeDesktop::SetForegroundWindow(Wnd wnd) {
    Record(DesktopEvent::Foreground(wnd));
    if (refuseForeground || !IsWindow(wnd)) return false;
    // Windows refuses the plain request to a program in the background; the way round it shares
    // the input of the thread in front, and waits on that thread while sharing it. The front
    // window is asked first (bounded), and one that does not answer is not shared with.
    const Wnd root = GetRootWindow(wnd);
    if (foreground_ != kNoWnd && foreground_ != root && IsWindow(foreground_) &&
        !Answers(foreground_))
        return false;
    ComeForward(root);
    return true;
}

bool FakeDesktop::RequestForeground(Wnd wnd) {
    Record(DesktopEvent::ForegroundRequest(wnd));
    if (refuseForeground || !IsWindow(wnd)) return false;
    const Wnd root = GetRootWindow(wnd);
    // The requesting program has no window in front: refused unless nothing is in front or
    // nobody has used the PC for the foreground lock time-out.
    if (!grantPlainForeground && foreground_ != kNoWnd && foreground_ != root &&
        msSinceLastInput < foregroundLockTimeoutMs)
        return false;
    ComeForward(root);
    return true;
}

void FakeDesktop::ComeForward(Wnd root) {
    BringToTop(root);
    if (foreground_ != root) {
        foreground_ = root;
        // Activation gives the focus to the window itself; its children keep nothing.
        focusIn_[root] = root;
    }
}

Wnd FakeDesktop::GetForegroundWindow() { return foreground_; }

bool FakeDesktop::FocusWindow(Wnd wnd) {
    Record(DesktopEvent::Focus(wnd));
    if (!IsWindow(wnd) || !Answers(wnd) || !IsWindowVisible(wnd) || !Get(wnd).enabled ||
        !Get(wnd).acceptsFocus)
        return false;
    // The focus of the window's own program; keys still go to the program in front.
    focusIn_[GetRootWindow(wnd)] = wnd;
    return true;
}

Wnd FakeDesktop::GetFocusOf(Wnd wnd) {
    if (!IsWindow(wnd)) return kNoWnd;
    auto it = focusIn_.find(GetRootWindow(wnd));
    return it == focusIn_.end() ? kNoWnd : it->second;
}

Wnd FakeDesktop::Focus() const {
    auto it = focusIn_.find(foreground_);
    return it == focusIn_.end() ? kNoWnd : it->second;
}

bool FakeDesktop::PostKey(Wnd wnd, uint8_t virtualKey) {
    if (!IsWindow(wnd) || refusePosts) return false;
    if (Above(wnd)) {
        Record(DesktopEvent::Refused(wnd));
        return false;
    }
    Record(DesktopEvent::PostedKey(wnd, virtualKey));
    Record(DesktopEvent::PostedKey(wnd, virtualKey, kKeyEventKeyUp));
    return true;
}

bool FakeDesktop::SynthesiseKeys(std::span<const KeyStroke> keys) {
    if (refuseInput) return false;
    msSinceLastInput = 0;
    std::vector<DesktopEvent> batch;
    for (const KeyStroke& key : keys) {
        const uint32_t flags = key.up ? kKeyEventKeyUp : 0;
        batch.push_back(Above(Focus()) ? DesktopEvent::DroppedKey(Focus(), key.virtualKey, flags)
                                       : DesktopEvent::Key(Focus(), key.virtualKey, flags));
    }
    events.insert(events.end(), batch.begin(), batch.end());
    if (onEvent)
        for (const DesktopEvent& e : batch) onEvent(e);
    return true;
}

bool FakeDesktop::SynthesiseClick(DesktopPoint point, MouseButton button) {
    if (refuseInput) return false;
    msSinceLastInput = 0;
    // The move goes through the normalised position, as the system takes it; the person's hand
    // cannot come between the move and the button, so nothing is played in between.
    cursor_ = PixelOfNormalised(NormaliseToVirtualScreen(point, VirtualScreen()), VirtualScreen());
    // A press brings the program under the cursor to the front (the system lets input do that)
    // and gives the focus to the window there, as a click in a real program does.
    Wnd hit = WindowFromPoint(cursor_);
    // The cursor moves; a press meant for a program of a higher level goes nowhere, nor one on a
    // window whose top-level window is disabled (its program shows a modal box: the system beeps).
    if (Above(hit) || (hit != kNoWnd && !Get(GetRootWindow(hit)).enabled)) {
        Record(DesktopEvent::DroppedClick(hit, cursor_));
        return true;
    }
    if (hit != kNoWnd) {
        const Wnd root = GetRootWindow(hit);
        BringToTop(root);
        if (foreground_ != root) focusIn_[root] = root;
        foreground_ = root;
        if (Get(hit).acceptsFocus) focusIn_[root] = hit;
    }
    const bool primary = (button == MouseButton::Left) != buttonsSwapped;
    Record(DesktopEvent::Click(cursor_, primary ? 0 : 1));
    return true;
}

DesktopRect FakeDesktop::VirtualScreen() {
    return {origin_.x, origin_.y, origin_.x + screen_.Width(), origin_.y + screen_.Height()};
}

bool FakeDesktop::GetCursorPos(DesktopPoint& point) {
    point = cursor_;
    return true;
}

void FakeDesktop::PlaceCursor(DesktopPoint point) {
    if (!refuseCursorMove) cursor_ = point;
    Record(DesktopEvent::CursorMove(point));
}

void FakeDesktop::Sleep(uint32_t milliseconds) {
    msSinceLastInput = milliseconds > UINT32_MAX - msSinceLastInput ? UINT32_MAX
                                                                     : msSinceLastInput + milliseconds;
    Record(DesktopEvent::Sleep(milliseconds));
}

bool FakeDesktop::CaptureScreen(int32_t x, int32_t y, ui::Bitmap& bitmap) {
    ++screenCopies;
    if (screenCopyFails) return false;
    const bool black = sessionLocked || screenCopyBlack;
    x -= origin_.x;
    y -= origin_.y;
    for (int32_t row = 0; row < bitmap.Height(); ++row)
        for (int32_t col = 0; col < bitmap.Width(); ++col)
            bitmap.SetPixel(col, row,
                            !black && screen_.Contains(x + col, y + row)
                                ? screen_.Pixel(x + col, y + row)
                                : ui::Color{});
    return true;
}

void FakeDesktop::FillWindowContent(Wnd wnd, DesktopRect rect, ui::Color colour) {
    Window& w = Get(wnd);
    if (w.content.Empty()) w.content.SetSize(w.rect.right - w.rect.left, w.rect.bottom - w.rect.top);
    const int32_t left = std::max(rect.left - w.rect.left, 0);
    const int32_t top = std::max(rect.top - w.rect.top, 0);
    const int32_t right = std::min(rect.right - w.rect.left, w.content.Width());
    const int32_t bottom = std::min(rect.bottom - w.rect.top, w.content.Height());
    for (int32_t y = top; y < bottom; ++y)
        for (int32_t x = left; x < right; ++x) w.content.SetPixel(x, y, colour);
}

double FakeDesktop::StretchOf(Wnd wnd) {
    const Window& top = Get(GetRootWindow(wnd));
    if (dpiUnknown || top.dpi == 0) return 1.0;
    switch (top.awareness) {
        case DpiAwareness::Unaware:
            return monitorDpi / 96.0;
        case DpiAwareness::SystemAware:
            return monitorDpi / static_cast<double>(top.dpi);
        case DpiAwareness::PerMonitorAware:
            return 1.0;
    }
    return 1.0;
}

bool FakeDesktop::CaptureWindow(Wnd wnd, ui::Bitmap& bitmap) {
    ++windowCopies;
    if (!IsWindow(wnd) || !Answers(wnd)) return false;
    const Window& w = Get(wnd);
    // The windows of its own program's top-level window over it, topmost first: its children,
    // and the siblings ahead of it and of each ancestor short of the top level.
    std::vector<Wnd> over;
    const auto add = [&](Wnd x) {
        if (Get(x).visible && !Get(x).iconic) over.push_back(x);
    };
    for (Wnd child : w.children) add(child);
    for (Wnd a = wnd; Get(a).parent != kNoWnd; a = Get(a).parent)
        for (Wnd sibling : SiblingsOf(a)) {
            if (sibling == a) break;
            add(sibling);
        }
    // The program draws at its own DPI: copy pixel (col, row) is what the screen shows at
    // (col, row) times the stretch, and past the drawn size the copy stays black.
    const double stretch = StretchOf(wnd);
    const ui::Color white{255, 255, 255};
    if (over.empty() && stretch == 1.0) {
        // Row by row: tests read thousands of copies.
        for (int32_t row = 0; row < bitmap.Height(); ++row) {
            uint8_t* to = bitmap.ScanLine(row);
            const int32_t from =
                row < w.content.Height() ? std::min(bitmap.Width(), w.content.Width()) : 0;
            if (from > 0) std::memcpy(to, w.content.ScanLine(row), static_cast<size_t>(from) * 3);
            std::memset(to + 3 * from, 0, static_cast<size_t>(bitmap.Width() - from) * 3);
        }
        return true;
    }
    for (int32_t row = 0; row < bitmap.Height(); ++row)
        for (int32_t col = 0; col < bitmap.Width(); ++col) {
            const auto x = static_cast<int32_t>(col * stretch);
            const auto y = static_cast<int32_t>(row * stretch);
            const DesktopPoint p{w.rect.left + x, w.rect.top + y};
            ui::Color colour{};
            if (x < w.rect.right - w.rect.left && y < w.rect.bottom - w.rect.top) {
                if (w.content.Contains(x, y)) colour = w.content.Pixel(x, y);
                for (Wnd o : over) {
                    const Window& ow = Get(o);
                    if (!Inside(ow.rect, p)) continue;
                    const int32_t ox = p.x - ow.rect.left;
                    const int32_t oy = p.y - ow.rect.top;
                    colour = ow.content.Contains(ox, oy) ? ow.content.Pixel(ox, oy) : white;
                    break;
                }
            }
            bitmap.SetPixel(col, row, colour);
        }
    return true;
}
