// Power requests: the system's call, or a test's in its place.
#include "platform/execution_state.h"

#include <utility>

#ifdef _WIN32
#include <windows.h>
#endif

namespace platform {

namespace {
std::function<void(uint32_t)>& TestCall() {
    static std::function<void(uint32_t)> call;
    return call;
}
}  // namespace

void SetExecutionState(uint32_t flags) {
    if (TestCall()) {
        TestCall()(flags);
        return;
    }
#ifdef _WIN32
    SetThreadExecutionState(static_cast<EXECUTION_STATE>(flags));
#endif
}

void SetExecutionStateForTest(std::function<void(uint32_t flags)> call) {
    TestCall() = std::move(call);
}

}  // namespace platform
