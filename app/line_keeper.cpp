// The line's return: its state, and when the port is opened again.
#include "app/line_keeper.h"

#include <algorithm>
#include <ctime>
#include <cwchar>

void LineKeeper::Opened(uint64_t now) {
    // Opening while not lost leaves no return, so a later loss starts the pauses from 2 s.
    return_.reset();
    if (lost_) return_ = Return{now, lost_->failedAttempts};
    lost_.reset();
}

void LineKeeper::Held(uint64_t now) {
    // After a return has lasted kShortReturnMs, it is dropped, and a later loss counts from zero.
    if (return_ && now - return_->at >= kShortReturnMs) return_.reset();
}

void LineKeeper::Lost(uint64_t now, const std::wstring& clockText, const std::wstring& why) {
    // A loss already under way keeps its time of day and its next attempt; only the reason
    // changes.
    if (lost_) {
        lost_->why = why;
        return;
    }
    // A return that did not last counts as one more failed attempt of the loss before it.
    const int failed =
        return_ && now - return_->at < kShortReturnMs ? return_->failedAttempts + 1 : 0;
    return_.reset();
    lost_ = Loss{clockText, why, now + PauseAfter(failed), failed};
}

void LineKeeper::AttemptFailed(uint64_t now, const std::wstring& why) {
    if (!lost_) return;
    ++lost_->failedAttempts;
    lost_->why = why;
    // The pause grows with each failure: after the fourth and any later one it is PauseAfter(4),
    // 30 s.
    lost_->nextAttempt = now + PauseAfter(lost_->failedAttempts);
}

void LineKeeper::Stopped() {
    lost_.reset();
    return_.reset();
}

bool LineKeeper::AttemptDue(uint64_t now) const { return lost_ && now >= lost_->nextAttempt; }

uint32_t LineKeeper::PauseAfter(int failedAttempts) {
    const size_t last = kRetryPausesMs.size() - 1;
    // Negative counts are held at 0 (2 s), and counts past the table's end are held at its last
    // entry (30 s).
    return kRetryPausesMs[std::min(static_cast<size_t>(std::max(failedAttempts, 0)), last)];
}

std::wstring LineKeeper::StatusText(uint64_t now) const {
    if (!lost_) return {};
    // An overdue attempt gives 0 left rather than wrapping round.
    const uint64_t left = lost_->nextAttempt > now ? lost_->nextAttempt - now : 0;
    // Whole seconds, rounded up: "in 0 s" would read as never.
    const uint64_t seconds = (left + 999) / 1000;
    std::wstring text = L"Line lost at " + lost_->since;
    if (!lost_->why.empty()) text += L" (" + lost_->why + L")";
    text += seconds == 0 ? L"; trying again now"
                         : L"; trying again in " + std::to_wstring(seconds) + L" s";
    return text;
}

std::wstring LocalClockText() {
    const std::time_t t = std::time(nullptr);
    std::tm local{};
#ifdef _WIN32
    localtime_s(&local, &t);
#else
    localtime_r(&t, &local);
#endif
    // Sixteen characters hold "HH:MM:SS" and its terminator.
    wchar_t text[16];
    std::wcsftime(text, sizeof text / sizeof text[0], L"%H:%M:%S", &local);
    return text;
}
