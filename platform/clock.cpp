// The process-wide millisecond clock and its test override.
#include "platform/clock.h"

#ifdef _WIN32
#include <windows.h>
#include <timeapi.h>
#else
#include <chrono>
#endif

namespace platform {
namespace {
// Held in a function-local static, built on first use whatever order other statics start in; an
// empty function means no override.
std::function<uint64_t()>& Override() {
    static std::function<uint64_t()> clock;
    return clock;
}
}  // namespace

uint32_t NowMs() {
    // With an override in place, its 64-bit value is cut to the low 32 bits: an override returning
    // 2^32 + 5 gives 5 here, so tests can step across the wrap-around that timeGetTime makes.
    if (auto& clock = Override()) return static_cast<uint32_t>(clock());
#ifdef _WIN32
    return timeGetTime();
#else
    using namespace std::chrono;
    return static_cast<uint32_t>(
        duration_cast<milliseconds>(steady_clock::now().time_since_epoch()).count());
#endif
}

uint64_t NowMs64() {
    // The override's value is returned whole, so NowMs is always its low 32 bits.
    if (auto& clock = Override()) return clock();
#ifdef _WIN32
    return ::GetTickCount64();
#else
    using namespace std::chrono;
    return static_cast<uint64_t>(
        duration_cast<milliseconds>(steady_clock::now().time_since_epoch()).count());
#endif
}

void SetClockForTest(std::function<uint64_t()> clock) { Override() = std::move(clock); }

}  // namespace platform
