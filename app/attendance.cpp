// Whether a person is at the PC.
#include "app/attendance.h"

#include <algorithm>

// The person is taken to be there from the start: lastPerson_ begins at now, and input from before
// now never counts.
Attendance::Attendance(Box box, uint32_t unattendedAfterMs, uint64_t now)
    : box_(std::move(box)),
      unattendedAfterMs_(unattendedAfterMs),
      lastPerson_(now),
      inputCountsAfter_(now) {}

void Attendance::StartedByItself(uint64_t now) {
    // With no sign of a person, Update reports unattended until an input later than
    // inputCountsAfter_ arrives or PersonActed runs.
    lastPerson_.reset();
    inputCountsAfter_ = now;
    unattended_.store(true);
}

void Attendance::PersonActed(uint64_t now) {
    lastPerson_ = now;
    unattended_.store(false);
}

void Attendance::OwnInputEnded(uint64_t now) {
    // std::max keeps a later margin already set. For example, now 10,000 makes input up to 10,500
    // the program's own.
    inputCountsAfter_ = std::max(inputCountsAfter_, now + kOwnInputMarginMs);
}

bool Attendance::SeenBeforeTheWrap(uint64_t input) const {
    constexpr uint64_t kWrap = uint64_t{1} << 32;
    // Matches inputs within 1000 ms either side of lastInput_ plus a whole number of 2^32 ms. For
    // example, input = last + 2^32 gives past 1000, which is at most 2000, so it is the same input
    // again.
    if (!lastInput_ || input < *lastInput_ + kWrap - kInputClockSlackMs) return false;
    const uint64_t past = (input - *lastInput_ + kInputClockSlackMs) % kWrap;
    return past <= 2 * kInputClockSlackMs;
}

bool Attendance::Update(uint64_t now, std::optional<uint32_t> sinceLastInput) {
    if (sinceLastInput) {
        // The min clamps an idle time longer than now to an input at 0, so the subtraction cannot
        // underflow.
        const uint64_t input = now - std::min<uint64_t>(now, *sinceLastInput);
        if (!SeenBeforeTheWrap(input)) {
            lastInput_ = input;
            if (input > inputCountsAfter_ && (!lastPerson_ || input > *lastPerson_))
                lastPerson_ = input;
        }
    }
    // Checking now >= lastPerson_ keeps the subtraction from underflowing when PersonActed was
    // given a later time.
    const bool unattended =
        !lastPerson_ || (unattendedAfterMs_ != 0 && now >= *lastPerson_ &&
                         now - *lastPerson_ >= unattendedAfterMs_);
    unattended_.store(unattended);
    return unattended;
}
void Attendance::Report(const std::string& message) {
    // While someone is there, the box blocks this thread until it is closed. Otherwise only the
    // latest message is kept, replacing any earlier one.
    if (!unattended_.load()) {
        box_(message);
        return;
    }
    std::lock_guard guard(lock_);
    unshown_ = message;
}

std::optional<std::string> Attendance::TakeUnshown() {
    std::lock_guard guard(lock_);
    std::optional<std::string> taken;
    // The swap empties unshown_, so each kept failure is handed out once.
    taken.swap(unshown_);
    return taken;
}
