// The system's power requests of the calling thread (SetThreadExecutionState). The program asks
// for the system (and, unless its settings say not, the display) to stay awake while its bridge
// runs. Tests replace the call to see the requests.
#pragma once
#include <cstdint>
#include <functional>

namespace platform {

// The flags as Windows numbers them (ES_...).
constexpr uint32_t kEsSystemRequired = 0x00000001;
constexpr uint32_t kEsDisplayRequired = 0x00000002;
constexpr uint32_t kEsContinuous = 0x80000000;

// SetThreadExecutionState on Windows; nothing on the host unless a test replaced it.
void SetExecutionState(uint32_t flags);
// Only for tests; an empty function puts the system's call back.
void SetExecutionStateForTest(std::function<void(uint32_t flags)> call);

}  // namespace platform
