// Whether a person is at the PC to close a box, and where a failure goes accordingly.
//
// A bridge is often left alone for days beside a machine: a modal box then waits for nobody, and
// until someone closes it the thread that opened it waits too. Nobody is taken to be there when
// the program pressed START by itself and no person's input has come since, or when no person's
// input has come for the set time. The session's input counts from the program's start, and
// input that the bridge's own keys and clicks made is not a person's.
//
// Threads: Update, OwnInputEnded, PersonActed and TakeUnshown run on the main thread; Report on
// any thread (the serial layer's threads show their failures through the exception display).
// `lock_` guards the failures kept for the main thread; `unattended_` is what the main thread
// last decided.
#pragma once
#include <atomic>
#include <cstdint>
#include <functional>
#include <mutex>
#include <optional>
#include <string>

class Attendance {
  public:
    // How long the session may go without a person's input before nobody is taken to be there,
    // when the settings file does not say.
    static constexpr uint32_t kDefaultUnattendedAfterMs = 300'000;
    // Input this soon after the program's own keys, clicks and cursor moves is taken as theirs
    // (the system may deliver it a little late).
    static constexpr uint32_t kOwnInputMarginMs = 500;

    using Box = std::function<void(const std::string& message)>;
    // Times are the 64-bit millisecond clock (platform::NowMs64), which does not wrap: the time
    // before which input is not a person's can be the program's start, months ago.
    // box: shows a failure to the person and returns once it is closed; any thread.
    // unattendedAfterMs: 0 turns the rule of the idle session off. now: the clock at the
    // program's start.
    Attendance(Box box, uint32_t unattendedAfterMs, uint64_t now);

    // The settings file's time without a person's input; 0: the idle session is no sign.
    void SetUnattendedAfter(uint32_t ms) { unattendedAfterMs_ = ms; }

    // The program pressed START by itself: nobody is there until a person's input comes.
    void StartedByItself(uint64_t now);
    // A person pressed a button of this program (input the session may not count: a button can be
    // pressed through the keyboard of a remote session, or by a program on the person's behalf).
    void PersonActed(uint64_t now);
    // The program synthesised a key, a click or a cursor move at `now`.
    void OwnInputEnded(uint64_t now);
    // Looks again, with the time since the session's last input (nullopt when the system does
    // not say: only the program's own signs count then). Returns whether nobody is there.
    // The system keeps that input's time as a 32-bit tick count, so 49.7 days after it the idle
    // time starts again from 0: an input that lies a whole number of 2^32 ms after the one seen
    // last is that one again, not a new one.
    bool Update(uint64_t now, std::optional<uint32_t> sinceLastInput);
    bool Unattended() const { return unattended_.load(); }

    // A failure: in a box while a person is there, otherwise kept for TakeUnshown; returns at
    // once then.
    void Report(const std::string& message);
    // The failure kept last since the previous call, if any.
    std::optional<std::string> TakeUnshown();

  private:
    // How far the program's clock and the system's input clock may disagree about one moment.
    static constexpr uint64_t kInputClockSlackMs = 1000;
    // Whether `input` is the input seen last, reported again after the system's idle time wrapped.
    bool SeenBeforeTheWrap(uint64_t input) const;

    Box box_;
    uint32_t unattendedAfterMs_;
    std::optional<uint64_t> lastPerson_;  // the latest sign of a person; none since a START by itself
    uint64_t inputCountsAfter_;           // older input is not a person's (or came before the start)
    std::optional<uint64_t> lastInput_;   // the session's latest input, as Update last saw it
    std::atomic<bool> unattended_{false};
    std::mutex lock_;
    std::optional<std::string> unshown_;  // guarded by lock_
};
