// Holding and letting go of the system's wakefulness.
#include "app/stay_awake.h"

#include "platform/execution_state.h"

void StayAwake::Hold() {
    if (held_) return;
    platform::SetExecutionState(platform::kEsContinuous | platform::kEsSystemRequired |
                                (keepDisplayOn_ ? platform::kEsDisplayRequired : 0));
    held_ = true;
}

// The continuous flag alone clears the thread's earlier continuous request.
void StayAwake::Release() {
    if (!held_) return;
    platform::SetExecutionState(platform::kEsContinuous);
    held_ = false;
}
