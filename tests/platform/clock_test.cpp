// The replaceable clock.
#include "platform/clock.h"

#include <gtest/gtest.h>

// SetClockForTest swaps the source NowMs reads; passing nullptr puts the real clock back.
TEST(Clock, OverrideReplacesAndRestoresTheClock) {
    platform::SetClockForTest([] { return 0xFFFFFFF0u; });
    EXPECT_EQ(platform::NowMs(), 0xFFFFFFF0u);
    platform::SetClockForTest(nullptr);
    uint32_t a = platform::NowMs();
    uint32_t b = platform::NowMs();
    // Unsigned subtraction keeps this true across a wrap: a = 0xFFFFFFFE and b = 1 give b - a = 3.
    EXPECT_LE(b - a, 1000u);  // the real clock moves forward, modulo 2^32
}

TEST(Clock, TheWideClockGoesOnWhereTheNarrowOneWraps) {
    // Sixty days is 5,184,000,000 ms, past 2^32, so the narrow clock must read it modulo 2^32:
    // 889,032,704.
    const uint64_t sixtyDays = 60ull * 86'400'000;
    platform::SetClockForTest([&] { return sixtyDays; });
    EXPECT_EQ(platform::NowMs64(), sixtyDays);
    EXPECT_EQ(platform::NowMs(), static_cast<uint32_t>(sixtyDays));
    platform::SetClockForTest(nullptr);
    const uint64_t a = platform::NowMs64();
    const uint64_t b = platform::NowMs64();
    EXPECT_GE(b, a);
    EXPECT_LE(b - a, 1000u);
}
