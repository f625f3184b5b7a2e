// How fresh the sampled states are: the time since the latest tick that read the grid, why the
// ticks since then read nothing, and how many samples of that reading are stale. The main window's
// status line says it in words; "STAT" says it to the remote party (command_protocol.h).
#pragma once
#include <cstddef>
#include <cstdint>
#include <string>

#include "app/grid_capture.h"

// What the latest tick came to, as the status line and "STAT" name it.
enum class SamplingState {
    NotSampled,           // the timer is off, or no tick has ended since START
    Sampled,              // the whole grid was read
    SampledPartly,        // read where the grid is on top; the rest kept and counted stale
    SessionLocked,        // the screen is locked or the session is away
    GridCovered,          // another window lies over the grid
    FrameMissing,         // the application's window is not there, hidden or minimised
    MonitorNotAnswering,  // the application left a call unanswered
    FrameNotGrid,         // the copy does not look like the grid (geometry, scale, black)
    CopiesDisagree,       // the grid window's copy and the screen tell different states
    NothingCaptured,      // the screen could not be copied
    TickFailed,           // the tick raised an error (shown once in a box)
};

SamplingState SamplingStateOf(TickResult result);
// Whether a tick with this result read the grid: the sampled states are then of this moment.
bool ReadTheGrid(TickResult result);

// The age of the latest reading in tenths of a second is held at this value: 2 h 46 min 39.9 s,
// and also what an age is when nothing was read since the program started.
constexpr uint32_t kAgeSaturatedTenths = 99999;

// One look at the freshness, at one moment.
struct SamplingStatus {
    SamplingState state = SamplingState::NotSampled;
    // Since the latest tick that read the grid, saturated at kAgeSaturatedTenths.
    uint32_t ageTenths = kAgeSaturatedTenths;
    bool everRead = false;      // a tick has read the grid since the program started
    size_t staleSamples = 0;    // samples of that reading that kept an earlier state
    bool elevated = false;      // the application runs above this program: no action reaches it
    bool locked = false;        // the session was last found locked
    bool operator==(const SamplingStatus&) const = default;
};

// Keeps, from one tick to the next, when the grid was last read and what the latest tick came to.
// Times are the 64-bit millisecond clock (platform::NowMs64), which does not wrap: however long
// nothing looks (the timer stopped for weeks), an old reading never looks new. Main thread only.
class SamplingFreshness {
  public:
    // A tick ended with `result` at `nowMs`; staleSamples counts the samples it kept from before.
    void TickEnded(TickResult result, size_t staleSamples, uint64_t nowMs);
    // A tick raised an error: it read nothing.
    void TickFailed();
    // "START" or "STOP": no tick has ended in this run of the timer; the latest reading keeps its
    // time.
    void Stopped();
    // The freshness at `nowMs`, with the two flags the bridge keeps.
    SamplingStatus At(uint64_t nowMs, bool elevated, bool locked);

  private:
    SamplingState state_ = SamplingState::NotSampled;
    bool everRead_ = false;
    uint64_t readAtMs_ = 0;    // when the latest reading was made
    size_t staleSamples_ = 0;  // of the latest reading
};

// The status line's text: "Read just now", "Last read 12.3 s ago: grid covered", ...
std::wstring SamplingStatusText(const SamplingStatus& status);
// The words for a state: "grid covered", "monitor not found", ...
std::wstring SamplingStateWords(SamplingState state);
