// The routines the timer tick and the monitor automation both use on the watched application's
// windows: finding its frame window, reading and setting a window's text, pressing a key in it,
// copying the screen and reading a cell's state at a point. One place for them, so that the tick
// and the actions find, read and type into the monitor alike (the same time-outs, the same
// foreground and focus rules before a key).
#pragma once
#include <cstdint>
#include <optional>
#include <string>

#include "app/desktop.h"

// The application's frame window, found by its class; null when it is not running.
Wnd FindFrameWindow(Desktop& desktop);

// Texts go through the time-out of the desktop's calls: nullopt / false when the window exists
// and did not answer.
std::optional<std::wstring> GetWndText(Desktop& desktop, Wnd wnd);
// False for the null window (nothing is sent) and for a window that did not answer.
bool SetWndText(Desktop& desktop, Wnd wnd, const std::wstring& text);
std::wstring GetWndClass(Desktop& desktop, Wnd wnd);
// Whether a key synthesised now reaches wnd: its top-level window is in front and the focus of
// its program is wnd (a child) or inside wnd (a top-level window, such as a dialog).
bool KeysReach(Desktop& desktop, Wnd wnd);
// Presses and releases a key for a window. Its top-level window is brought to the foreground
// first, and a child window (the monitor's first-device field) also gets the keyboard focus,
// since bringing its top-level window forward leaves the focus wherever it was, often on the
// grid. A synthesised key goes to whichever program is in front: unless the window is then in
// front with the focus (KeysReach), no key is sent. Returns whether it was sent. When the
// foreground stayed with a program that does not answer (the desktop does not wait on a hung
// program to win it), `whyNot`, unless null, receives words for the person saying so.
bool PressKey(Desktop& desktop, Wnd wnd, uint8_t virtualKey, std::wstring* whyNot = nullptr);
bool CaptureScreen(Desktop& desktop, int32_t x, int32_t y, int32_t width, int32_t height,
                   ui::Bitmap& bitmap);
// The state a cell shows at a screen point now, read as the tick reads its samples: 1 ON, 0 OFF,
// -1 undecided (also when the screen cannot be copied).
int8_t ScreenPointState(Desktop& desktop, DesktopPoint point);
