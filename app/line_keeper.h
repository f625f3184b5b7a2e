// Keeping the serial line between START and STOP: when the port could not be opened, or its
// device vanished under it (a USB adapter unplugged, a driver reset), the port is opened again
// by itself after a pause that grows from 2 s to 30 s and then stays at 30 s, until it opens or
// STOP is pressed. What the line's state is, and since when, is told in words for the window.
//
// This holds the decisions and the times only; the main window opens and closes the port. Times
// are the 64-bit millisecond clock (platform::NowMs64): an attempt due while the PC slept for
// weeks is due when it wakes. Main thread only.
#pragma once
#include <array>
#include <cstdint>
#include <optional>
#include <string>

class LineKeeper {
  public:
    // The pauses before the first, second, ... attempt to open the port again; the last one
    // repeats. Short at first, so that a line back after a driver reset is answered within
    // seconds; then no more often than a port that stays away deserves.
    static constexpr std::array<uint32_t, 5> kRetryPausesMs{2000, 4000, 8000, 15000, 30000};

    // A line that fails within this long of coming back has not really come back: its loss goes
    // on with the pauses where they were, rather than from 2 s again, so that a port that opens
    // and fails at once is not opened every 2 s for ever (each time a record line or three, and a
    // box when a person is there).
    static constexpr uint64_t kShortReturnMs = 60000;

    // The line is there at `now` (START opened the port, or an attempt did).
    void Opened(uint64_t now);
    // The line is still there at `now` (called now and then while it is): once it has stayed for
    // kShortReturnMs, a later loss starts the pauses afresh.
    void Held(uint64_t now);
    // The line went away at `now` (the port did not open, or its device failed), for `why`;
    // clockText is the time of day to show. A line already lost keeps its first time.
    void Lost(uint64_t now, const std::wstring& clockText, const std::wstring& why);
    // An attempt to open the port again failed at `now`; the next waits longer.
    void AttemptFailed(uint64_t now, const std::wstring& why);
    // STOP: nothing is kept.
    void Stopped();

    bool LineLost() const { return lost_.has_value(); }
    // Whether an attempt to open the port is due at `now`.
    bool AttemptDue(uint64_t now) const;
    // How many attempts have failed since the line was lost.
    int FailedAttempts() const { return lost_ ? lost_->failedAttempts : 0; }
    // The pause after `failedAttempts` failed attempts.
    static uint32_t PauseAfter(int failedAttempts);

    // "Line lost at 14:02:11 (Device read error); trying again in 8 s"; empty while the line
    // is there or STOP was pressed.
    std::wstring StatusText(uint64_t now) const;

  private:
    struct Loss {
        std::wstring since;     // time of day the line was lost
        std::wstring why;       // the latest reason it is not back
        uint64_t nextAttempt;   // millisecond clock
        int failedAttempts;
    };
    std::optional<Loss> lost_;
    // The latest return, while it is short: when it came and how many attempts had failed.
    struct Return {
        uint64_t at;
        int failedAttempts;
    };
    std::optional<Return> return_;
};

// The time of day on the local clock, "14:02:11".
std::wstring LocalClockText();
