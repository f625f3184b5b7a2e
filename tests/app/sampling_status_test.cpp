// The freshness of the sampled states: what each tick's result makes of the state, the age and
// the stale count, the status line's words for them, and an age that stays old across the
// millisecond clock's wrap-around.
#include "app/sampling_status.h"

#include <gtest/gtest.h>

namespace {

std::string Narrow(const std::wstring& s) { return std::string(s.begin(), s.end()); }

constexpr uint32_t kReadAt = 5000;

// After a whole reading at kReadAt, a tick 12.3 s later: the state it leaves, the age (only a
// reading starts it again) and the words.
TEST(SamplingFreshness, EachTickResultNamesTheStateAndOnlyAReadingMakesTheStatesNew) {
    struct Case {
        TickResult result;
        SamplingState state;
        uint32_t ageTenths;
        size_t stale;
        std::wstring text;
    };
    using S = SamplingState;
    using T = TickResult;
    const Case cases[] = {
        {T::Sampled, S::Sampled, 0, 0, L"Read just now"},
        {T::SampledPartly, S::SampledPartly, 0, 37, L"Read just now, 37 points covered"},
        {T::SessionLocked, S::SessionLocked, 123, 0, L"Last read 12.3 s ago: screen locked"},
        {T::GridCovered, S::GridCovered, 123, 0, L"Last read 12.3 s ago: grid covered"},
        {T::FrameMissing, S::FrameMissing, 123, 0, L"Last read 12.3 s ago: monitor not found"},
        {T::MonitorNotAnswering, S::MonitorNotAnswering, 123, 0,
         L"Last read 12.3 s ago: monitor not answering"},
        {T::FrameNotGrid, S::FrameNotGrid, 123, 0,
         L"Last read 12.3 s ago: geometry does not match the grid"},
        {T::CopiesDisagree, S::CopiesDisagree, 123, 0,
         L"Last read 12.3 s ago: the grid window's copy disagrees with the screen"},
        {T::NothingCaptured, S::NothingCaptured, 123, 0,
         L"Last read 12.3 s ago: screen could not be copied"},
    };
    for (const Case& c : cases) {
        SamplingFreshness freshness;
        freshness.TickEnded(TickResult::Sampled, 0, kReadAt);
        // A tick that did not read keeps the stale count of the reading it did not replace; only
        // a partial reading has one.
        freshness.TickEnded(c.result, 37, kReadAt + 12300);
        const SamplingStatus s = freshness.At(kReadAt + 12300, false, false);
        EXPECT_EQ(s.state, c.state) << Narrow(c.text);
        EXPECT_EQ(s.ageTenths, c.ageTenths) << Narrow(c.text);
        EXPECT_EQ(s.staleSamples, c.stale) << Narrow(c.text);
        EXPECT_EQ(SamplingStatusText(s), c.text);
    }
}

// A partial reading's stale count is what READ's states carry until the next reading, whatever
// the ticks in between found; a whole reading clears it.
TEST(SamplingFreshness, TheStaleCountBelongsToTheLatestReading) {
    SamplingFreshness freshness;
    freshness.TickEnded(TickResult::SampledPartly, 12, kReadAt);
    freshness.TickEnded(TickResult::GridCovered, 160, kReadAt + 1000);
    SamplingStatus s = freshness.At(kReadAt + 1500, false, false);
    EXPECT_EQ(s.staleSamples, 12u);
    EXPECT_EQ(s.ageTenths, 15u);
    EXPECT_EQ(SamplingStatusText(s), L"Last read 1.5 s ago: grid covered");
    freshness.TickEnded(TickResult::Sampled, 12, kReadAt + 2000);
    EXPECT_EQ(freshness.At(kReadAt + 2000, false, false).staleSamples, 0u);
}

TEST(SamplingFreshness, TheAgeIsWordedForPeopleAndHeldAtItsLargestValue) {
    struct Case {
        uint32_t sinceMs;
        uint32_t ageTenths;
        std::wstring age;
    };
    const Case cases[] = {
        {0, 0, L"0.0 s"},
        {99, 0, L"0.0 s"},
        {100, 1, L"0.1 s"},
        {59999, 599, L"59.9 s"},
        {60000, 600, L"1 min 0 s"},
        {3599999, 35999, L"59 min 59 s"},
        {3600000, 36000, L"1 h 0 min"},
        {9999899, 99998, L"2 h 46 min"},
        {9999900, kAgeSaturatedTenths, L"over 2 h 46 min"},
        {4000000000u, kAgeSaturatedTenths, L"over 2 h 46 min"},
    };
    for (const Case& c : cases) {
        SamplingFreshness freshness;
        freshness.TickEnded(TickResult::Sampled, 0, kReadAt);
        freshness.TickEnded(TickResult::FrameMissing, 0, kReadAt);
        const SamplingStatus s = freshness.At(kReadAt + c.sinceMs, false, false);
        EXPECT_EQ(s.ageTenths, c.ageTenths) << c.sinceMs;
        EXPECT_EQ(SamplingStatusText(s), L"Last read " + c.age + L" ago: monitor not found");
    }
}

// Ages are counted on the 64-bit clock: an age across the 32-bit clock's wrap is still right, and
// an age that reached its largest value does not start again from zero 2^32 ms after the reading.
TEST(SamplingFreshness, TheClocksWrapAroundNeitherShortensNorRenewsAnAge) {
    constexpr uint64_t kWrap = uint64_t{1} << 32;
    SamplingFreshness freshness;
    freshness.TickEnded(TickResult::Sampled, 0, 0xFFFFFF00u);
    freshness.TickEnded(TickResult::FrameMissing, 0, 0xFFFFFF00u);
    EXPECT_EQ(freshness.At(kWrap + 0x100u, false, false).ageTenths, 5u);
    EXPECT_EQ(freshness.At(uint64_t{0xFFFFFF00} + 10000000u, false, false).ageTenths,
              kAgeSaturatedTenths);
    // 2^32 ms after the reading, plus a little: the 32-bit clock would show its time again.
    EXPECT_EQ(freshness.At(kWrap + 0xFFFFFF00u + 500u, false, false).ageTenths,
              kAgeSaturatedTenths);
    freshness.TickEnded(TickResult::Sampled, 0, 2 * kWrap + 0x1000u);
    EXPECT_EQ(freshness.At(2 * kWrap + 0x1000u + 300u, false, false).ageTenths, 3u);
}

TEST(SamplingFreshness, BeforeAnyReadingAndWhileTheTimerIsOffNoAgeIsShown) {
    SamplingFreshness freshness;
    SamplingStatus s = freshness.At(kReadAt, true, true);
    EXPECT_EQ(s, (SamplingStatus{.state = SamplingState::NotSampled,
                                 .ageTenths = kAgeSaturatedTenths,
                                 .everRead = false,
                                 .staleSamples = 0,
                                 .elevated = true,
                                 .locked = true}));
    EXPECT_EQ(SamplingStatusText(s), L"Not sampling");

    freshness.TickEnded(TickResult::FrameMissing, 0, kReadAt);
    s = freshness.At(kReadAt + 400, false, false);
    EXPECT_EQ(s.ageTenths, kAgeSaturatedTenths);
    EXPECT_EQ(SamplingStatusText(s), L"Not read yet: monitor not found");
    freshness.TickFailed();
    EXPECT_EQ(SamplingStatusText(freshness.At(kReadAt + 400, false, false)),
              L"Not read yet: sampling failed");

    // Stopping leaves the reading's time: a READ after START reports the states of that reading.
    freshness.TickEnded(TickResult::Sampled, 0, kReadAt + 1000);
    freshness.Stopped();
    s = freshness.At(kReadAt + 3000, false, false);
    EXPECT_EQ(s.state, SamplingState::NotSampled);
    EXPECT_EQ(s.ageTenths, 20u);
    EXPECT_EQ(SamplingStatusText(s), L"Not sampling");
    freshness.TickFailed();
    EXPECT_EQ(SamplingStatusText(freshness.At(kReadAt + 3000, false, false)),
              L"Last read 2.0 s ago: sampling failed");
}

}  // namespace
