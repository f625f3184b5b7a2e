// The timer tick: finds the monitor's windows, copies its grid from the screen, samples one pixel
// per cell into bitStates, decides the controller kind and shows the last changed device; and
// the capture state it keeps from one tick to the next.
#pragma once
#include <array>
#include <cstdint>
#include <string>

#include "app/bridge_view.h"
#include "app/capture_frame.h"
#include "app/desktop.h"
#include "app/settings.h"

// What the tick keeps from one run to the next, and what the automation reads of it (all null,
// zero or empty at start). The bridge owns one; tests and the benchmark own their own.
struct GridCapture {
    // The watched application's windows as the latest tick found them.
    Wnd frameWnd = kNoWnd;
    Wnd monitorWnd = kNoWnd;
    Wnd deviceFieldWnd = kNoWnd;
    Wnd gridWnd = kNoWnd;
    // The capture frame of the latest tick that got that far.
    CaptureFrame frame;
    // The first device the latest tick read, and whether it differed from the one before.
    std::wstring lastDeviceName;
    bool deviceChanged = false;
    // The first device of the latest tick that sampled the grid: the device bitStates belong
    // to. A tick that reads a new first device but samples nothing leaves it.
    std::wstring sampledDeviceName;
    // Sampled states: 10 rows of 16, row-major, 1 ON, 0 OFF, -1 undecided (CellStateOf, or not
    // read since the first device changed); which entry is which device, PlaceOfOffset says. prevBitStates holds the previous tick's, against
    // which the changed device is found.
    std::array<int8_t, kBitCount> bitStates{};
    std::array<int8_t, kBitCount> prevBitStates{};
    // Per sample, in bitStates' order: whether the latest tick that sampled could not read its
    // point (another window lay over it), so that its state is the one an earlier tick read.
    std::array<bool, kBitCount> staleBits{};
    // The application runs at a higher integrity level than this program (as administrator, this
    // program not): the system refuses it this program's texts and drops the keys and clicks
    // meant for it, so nothing is sent to it while this holds. The bridge sets it from the two
    // programs' levels at "START" and whenever the frame window found is another, and from a send
    // refused with access denied.
    bool applicationElevated = false;
    // The tick's copy of the grid, kept from one tick to the next only so that its memory is
    // reused (a fresh image of this size costs more than the screen copy); the grid preview
    // shows a copy.
    ui::Bitmap image;
    // The tick's copy of the grid window's own pixels, and its copy of the screen (wide enough
    // for the frame check's point right of the last column), kept for the same reason.
    ui::Bitmap windowCopy;
    ui::Bitmap screenCopy;
    // Ticks left before the grid window is asked for a copy of itself again, after a copy that did
    // not look like the grid: a window that draws nothing into its copy keeps doing so.
    int32_t windowCopyPause = 0;
    Wnd windowCopyOf = kNoWnd;  // the grid window the pause is for
    // Readings of the window copy left before it is compared with the screen again (0: at the
    // next one where the grid shows whole on the screen).
    int32_t windowCopyCheckIn = 0;
};

// How far a tick got. To its caller it says whether the grid was read at this tick (Sampled,
// SampledPartly: bitStates are of this moment, the partly read ones with staleBits set) or why not
// (every other value: bitStates are an earlier tick's, or nobody's). The bridge makes of it the
// age and state of the status line and of "STAT" (SamplingFreshness), the record's note when
// the ticks stop or resume reading, and the locked-session notice. A caller that drops it cannot
// tell fresh states from old ones, hence [[nodiscard]] on CaptureTick: a caller that truly needs
// only the tick's effects says so with static_cast<void> and a comment.
enum class TickResult {
    FrameMissing,         // the frame window is missing, hidden or minimised
    MonitorNotAnswering,  // the monitor left a call unanswered; nothing else was asked of it
    SessionLocked,        // the session shows no desktop to copy or to type into; nothing was done
    GridCovered,          // nothing of the grid could be read: no sample point of it is on
                          // top and its window gave no copy of the grid (or it is gone)
    NothingCaptured,      // the capture frame is empty or the screen could not be copied
    FrameNotGrid,         // the copy does not look like the grid (black or blank, or a geometry or
                          // scale that does not match it); no state and no FX mode changed
    CopiesDisagree,       // the grid window's copy tells another state than the screen at a
                          // point both show; nothing changed, and the screen is read for a while
    SampledPartly,        // sampled where the grid is on top; the points under another window
                          // kept their states and are marked in staleBits
    Sampled,
};

// Ticks (of 250 ms) the window copy rests after one that did not look like the grid.
constexpr int32_t kWindowCopyRetryTicks = 20;
// Readings of the window copy between two comparisons with the screen (10 s), and the ticks it
// rests after one that told another state than the screen (a minute).
constexpr int32_t kWindowCopyCheckTicks = 40;
constexpr int32_t kWindowCopyDisagreedTicks = 240;

// Input the session had this recently means a person is at work: a tick then types nothing, since
// typing takes the foreground, and whatever they type next would go to the window brought forward.
constexpr uint32_t kPersonAtWorkMs = 3000;

// One sampling of the monitor: finds its windows, reads the first device, copies the grid,
// samples it into state.bitStates and shows the last changed device on the view. The copy is
// the grid window's own (its pixels whatever lies over it); when that does not look like the
// grid, the screen's, read only where the grid is on top. The window copy is read at the DPI the
// application drew it at and only where none of the application's own windows lies over the grid.
// A copy that does not look like the grid changes nothing. An automatic scale is the grid window's
// display scale at this tick. No tick asks for the foreground.
[[nodiscard]] TickResult CaptureTick(Desktop& desktop, BridgeView& view,
                                     const CaptureSettings& settings, GridCapture& state);
