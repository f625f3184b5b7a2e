// The millisecond clocks: the serial layer counts ticks with the 32-bit one (timeGetTime on
// Windows, a steady clock on the host); what must stay right however long the program runs
// (who is at the PC, how old a reading is, when a lost line is tried again) counts with the
// 64-bit one, which does not wrap. Tests replace both at once, to step through the 32-bit
// wrap-around or past it.
#pragma once
#include <cstdint>
#include <functional>

namespace platform {

// Milliseconds since an arbitrary start, wrapping at 2^32 like timeGetTime.
uint32_t NowMs();
// Milliseconds since the system started (GetTickCount64 on Windows, a steady clock on the host):
// 584 million years before it wraps.
uint64_t NowMs64();

// Replaces the clocks for the whole process until reset with an empty function: NowMs64 gives
// what the function returns, NowMs its low 32 bits. Only for tests; not to be called while other
// threads read the clock.
void SetClockForTest(std::function<uint64_t()> clock);

}  // namespace platform
