// Whether a person is at the PC.
#include "app/attendance.h"

Attendance::Attendance(Box box, uint32_t unattendedAfterMs, uint32_t now)
    : box_(std::move(box)),
      unattendedAfterMs_(unattendedAfterMs),
      lastPerson_(now),
      inputCountsAfter_(now) {}

void Attendance::StartedByItself(uint32_t now) {
    lastPerson_.reset();
    inputCountsAfter_ = now;
    unattended_.store(true);
}

void Attendance::PersonActed(uint32_t now) {
    lastPerson_ = now;
    unattended_.store(false);
}

void Attendance::OwnInputEnded(uint32_t now) {
    const uint32_t ownEnd = now + kOwnInputMarginMs;
    if (After(ownEnd, inputCountsAfter_)) inputCountsAfter_ = ownEnd;
}

bool Attendance::Update(uint32_t now, std::optional<uint32_t> sinceLastInput) {
    if (sinceLastInput) {
        const uint32_t input = now - *sinceLastInput;
        if (After(input, inputCountsAfter_) && (!lastPerson_ || After(input, *lastPerson_)))
            lastPerson_ = input;
    }
    const bool unattended =
        !lastPerson_ || (unattendedAfterMs_ != 0 && now - *lastPerson_ >= unattendedAfterMs_);
    unattended_.store(unattended);
    return unattended;
}

void Attendance::Report(const std::string& message) {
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
    taken.swap(unshown_);
    return taken;
}
