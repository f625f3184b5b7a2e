// What the timer tick and the monitor automation read and change on the main window: the five
// device fields, the FX mode, the grid preview, the timer and two lines of text. MainWindow
// provides it over its controls; tests provide a plain one. An interface rather than the window
// itself, so that the tick and the actions run in tests without a window.
#pragma once
#include <string>

#include "ui/bitmap.h"

class BridgeView {
  public:
    // The monitor's first device as the latest tick read it, the last device whose state
    // changed and that state, the device "反転" toggles, and the first device "先頭変更" asks for.
    enum class Field { FirstDevice, ChangedDevice, ChangedState, ToggleTarget, RequestedFirst };
    virtual ~BridgeView() = default;
    virtual std::wstring FieldText(Field field) = 0;
    virtual void SetFieldText(Field field, const std::wstring& text) = 0;
    virtual bool FxMode() = 0;
    // Sets the FX mode and shows the step captions of the mode.
    virtual void SetFxMode(bool on) = 0;
    // The grid preview shows a copy of the image.
    virtual void ShowImage(const ui::Bitmap& image) = 0;
    virtual bool TimerEnabled() = 0;
    virtual void SetTimerEnabled(bool enabled) = 0;
    // A line telling the person what the bridge left for them; empty: nothing.
    virtual void ShowNotice(const std::wstring& text) = 0;
    // The line saying how long ago the grid was last read and, when the ticks read nothing, why.
    virtual void ShowSamplingStatus(const std::wstring& text) = 0;
};
