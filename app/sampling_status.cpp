// The freshness of the sampled states, and its words.
#include "app/sampling_status.h"

#include <algorithm>

// Each tick result maps to the state of the same name. Sampled leaves the switch and reaches the
// shared return, so any value the switch does not name also becomes Sampled.
SamplingState SamplingStateOf(TickResult result) {
    switch (result) {
        case TickResult::FrameMissing:
            return SamplingState::FrameMissing;
        case TickResult::MonitorNotAnswering:
            return SamplingState::MonitorNotAnswering;
        case TickResult::SessionLocked:
            return SamplingState::SessionLocked;
        case TickResult::GridCovered:
            return SamplingState::GridCovered;
        case TickResult::NothingCaptured:
            return SamplingState::NothingCaptured;
        case TickResult::FrameNotGrid:
            return SamplingState::FrameNotGrid;
        case TickResult::CopiesDisagree:
            return SamplingState::CopiesDisagree;
        case TickResult::SampledPartly:
            return SamplingState::SampledPartly;
        case TickResult::Sampled:
            break;
    }
    return SamplingState::Sampled;
}

// Only Sampled and SampledPartly count as readings. Every other result leaves the time and stale
// count of the last reading as they were.
bool ReadTheGrid(TickResult result) {
    return result == TickResult::Sampled || result == TickResult::SampledPartly;
}

// The state always follows the latest tick, but the reading time and stale count change only when
// the grid was read. After a covered tick, the age keeps growing from the earlier reading.
void SamplingFreshness::TickEnded(TickResult result, size_t staleSamples, uint64_t nowMs) {
    state_ = SamplingStateOf(result);
    if (!ReadTheGrid(result)) return;
    everRead_ = true;
    readAtMs_ = nowMs;
    // A full read sets the stale count to 0 whatever the caller passed. Only a partial read keeps
    // staleSamples.
    staleSamples_ = result == TickResult::SampledPartly ? staleSamples : 0;
}

// Only the state changes; everRead_, readAtMs_ and staleSamples_ keep the last reading.
void SamplingFreshness::TickFailed() { state_ = SamplingState::TickFailed; }

// As with TickFailed, the last reading's time survives, so a later status still reports its true
// age.
void SamplingFreshness::Stopped() { state_ = SamplingState::NotSampled; }

SamplingStatus SamplingFreshness::At(uint64_t nowMs, bool elevated, bool locked) {
    SamplingStatus status;
    status.state = state_;
    status.everRead = everRead_;
    status.staleSamples = staleSamples_;
    status.elevated = elevated;
    status.locked = locked;
    if (everRead_) {
        // When nowMs is not after the reading the age is 0, which avoids unsigned wraparound.
        // Division truncates: 12 345 ms after the reading gives 123 tenths, shown as "12.3 s".
        const uint64_t tenths = nowMs > readAtMs_ ? (nowMs - readAtMs_) / 100 : 0;
        // The clamp holds 10 000 000 ms (100 000 tenths) at 99 999, and keeps the value within
        // uint32_t before the cast. Until something is read, ageTenths keeps the struct's
        // saturated default.
        status.ageTenths = static_cast<uint32_t>(std::min<uint64_t>(tenths, kAgeSaturatedTenths));
    }
    return status;
}

// TickFailed, and any value not named, falls through to "sampling failed".
std::wstring SamplingStateWords(SamplingState state) {
    switch (state) {
        case SamplingState::NotSampled:
            return L"not sampling";
        case SamplingState::Sampled:
            return L"grid read";
        case SamplingState::SampledPartly:
            return L"grid read in part";
        case SamplingState::SessionLocked:
            return L"screen locked";
        case SamplingState::GridCovered:
            return L"grid covered";
        case SamplingState::FrameMissing:
            return L"monitor not found";
        case SamplingState::MonitorNotAnswering:
            return L"monitor not answering";
        case SamplingState::FrameNotGrid:
            return L"geometry does not match the grid";
        case SamplingState::CopiesDisagree:
            return L"the grid window's copy disagrees with the screen";
        case SamplingState::NothingCaptured:
            return L"screen could not be copied";
        case SamplingState::TickFailed:
            break;
    }
    return L"sampling failed";
}

namespace {

// "0.4 s", "12.3 s", "4 min 12 s", "1 h 5 min"; the saturated age as "over 2 h 46 min".
std::wstring AgeWords(uint32_t tenths) {
    if (tenths >= kAgeSaturatedTenths) return L"over 2 h 46 min";
    // Worked numbers: 4 tenths gives "0.4 s"; 2523 tenths is 252 s, giving "4 min 12 s"; 39 000
    // tenths is 3900 s, giving "1 h 5 min" with the seconds dropped.
    const uint32_t seconds = tenths / 10;
    if (seconds < 60)
        return std::to_wstring(seconds) + L"." + std::to_wstring(tenths % 10) + L" s";
    if (seconds < 3600)
        return std::to_wstring(seconds / 60) + L" min " + std::to_wstring(seconds % 60) + L" s";
    return std::to_wstring(seconds / 3600) + L" h " + std::to_wstring(seconds % 3600 / 60) +
           L" min";
}

}  // namespace

// The three states that need no reason return fixed text. Every other state is followed by its
// words after either "Not read yet" or the age of the last reading.
std::wstring SamplingStatusText(const SamplingStatus& s) {
    switch (s.state) {
        case SamplingState::NotSampled:
            // Nothing ticks while the timer is off, so an age here would stand still: none.
            return L"Not sampling";
        case SamplingState::Sampled:
            return L"Read just now";
        case SamplingState::SampledPartly:
            return L"Read just now, " + std::to_wstring(s.staleSamples) + L" points covered";
        default:
            break;
    }
    const std::wstring why = SamplingStateWords(s.state);
    // Nothing read yet gives, for example, "Not read yet: grid covered"; ageTenths would be
    // saturated then.
    if (!s.everRead) return L"Not read yet: " + why;
    // ageTenths 123 with GridCovered gives "Last read 12.3 s ago: grid covered".
    return L"Last read " + AgeWords(s.ageTenths) + L" ago: " + why;
}
