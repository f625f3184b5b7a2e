// The two actions that drive the monitor with synthesised input: "先頭変更" types a new first
// device into the monitor's field, "反転" clicks a grid cell and toggles its bit with Shift+Enter.
// Both dismiss the dialogs the monitor may raise, and both pause the timer while they run.
#pragma once
#include <span>
#include <string>

#include "app/grid_capture.h"

// The titles under which the monitor's message box rejects a typed first device; the first is
// looked for first. They come from the settings file.
struct RejectionTitles {
    std::wstring first;
    std::wstring second;
};

// What the actions read and write besides the desktop and the main window.
struct AutomationContext {
    Desktop& desktop;
    BridgeView& view;
    const CaptureSettings& settings;
    // The windows the latest tick found. Both actions read the grid's place (and "反転" the
    // first device) themselves when they run: the tick's frame may be old.
    const GridCapture& capture;
    std::wstring& savedFirstDevice;  // read and written by "先頭変更"
    const RejectionTitles& rejection;
    // Receives the dialog of the application that "先頭変更" found new and left alone (one it
    // has no evidence its Enter caused); not set when there is none. Null: nobody asks.
    Wnd* waitingDialog = nullptr;
    // Receives, for the person, why the action could not do its work, when it is something
    // they can mend (a program in front that does not answer); not set otherwise. Null: nobody
    // asks.
    std::wstring* notDone = nullptr;
};

// Makes the requested first device the monitor's first device.
void ChangeFirstDevice(AutomationContext& context);
// Toggles the toggle target's bit on the monitor.
void ToggleDevice(AutomationContext& context);

// A visible "#32770" top-level window with the given title, or null.
Wnd FindDialog(Desktop& desktop, const std::wstring& title);
