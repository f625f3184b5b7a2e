// The dispatcher half of a packet manager's link.
#include "serial/packet/dispatcher_packet_link.h"

#include "serial/dispatch/base_dispatcher.h"
#include "serial/errors/check_result_code.h"
#include "serial/errors/result_codes.h"
#include "serial/errors/sio_exception.h"

bool TDispatcherPacketLink::HasDispatcher() const { return Dispatcher() != nullptr; }

// Stopped covers two cases: there is no dispatcher, or the dispatcher's KillThreads flag is set.
// The flag is read with load().
bool TDispatcherPacketLink::DispatcherStopped() const {
    const TSioBaseDispatcher* d = Dispatcher();
    return !d || d->KillThreads.load();
}

// With no dispatcher the handler is dropped, and nothing here keeps it for a dispatcher that comes
// later.
void TDispatcherPacketLink::RegisterEventTriggerHandler(TSioNotifyEvent Handler) {
    if (TSioBaseDispatcher* d = Dispatcher()) d->RegisterEventTriggerHandler(Handler);
}

void TDispatcherPacketLink::DeregisterEventTriggerHandler(TSioNotifyEvent Handler) {
    if (TSioBaseDispatcher* d = Dispatcher()) d->DeregisterEventTriggerHandler(Handler);
}

// The int32_t forwards share one rule: with no dispatcher they return ecCommNotOpen instead of a
// handle or a count.
int32_t TDispatcherPacketLink::AddTimerTrigger() {
    TSioBaseDispatcher* d = Dispatcher();
    return d ? d->AddTimerTrigger() : ecCommNotOpen;
}

int32_t TDispatcherPacketLink::RemoveTrigger(uint32_t Handle) {
    TSioBaseDispatcher* d = Dispatcher();
    return d ? d->RemoveTrigger(Handle) : ecCommNotOpen;
}

int32_t TDispatcherPacketLink::SetTimerTrigger(uint32_t Handle, int32_t Ticks, bool Activate) {
    TSioBaseDispatcher* d = Dispatcher();
    return d ? d->SetTimerTrigger(Handle, Ticks, Activate) : ecCommNotOpen;
}

int32_t TDispatcherPacketLink::GetBlock(void* Buffer, uint32_t Count) {
    TSioBaseDispatcher* d = Dispatcher();
    return d ? d->GetBlock(Buffer, Count) : ecCommNotOpen;
}

// An empty call comes back when there is no dispatcher or it has no thread, so a caller tests the
// result before invoking it.
TPacketPortLink::TSyncCall TDispatcherPacketLink::EventSync() const {
    TSioBaseDispatcher* d = Dispatcher();
    if (!d || !d->FDispThread) return {};
    // The thread object lives as long as the dispatcher, which outlives its own thread: asked
    // on that thread, it is still there when the call is made.
    TDispThread* thread = d->FDispThread.get();
    return [thread](const std::function<void()>& Method) { thread->Sync(Method); };
}

// False with no dispatcher; otherwise the dispatcher's DLoggingOn flag, read with load().
bool TDispatcherPacketLink::LoggingOn() const {
    TSioBaseDispatcher* d = Dispatcher();
    return d && d->DLoggingOn.load();
}

void TDispatcherPacketLink::AddDispatchEntry(TDispatchType DT, TDispatchSubType DST, uint32_t Data,
                                             const void* Buffer, uint32_t Length) {
    if (TSioBaseDispatcher* d = Dispatcher()) d->AddDispatchEntry(DT, DST, Data, Buffer, Length);
}

// The result goes through CheckResultCode with Sender() before it is narrowed to 16 bits, so
// ecCommNotOpen is handled there and never returned as a handle.
uint16_t TDispatcherPacketLink::PortAddTimerTrigger() {
    return static_cast<uint16_t>(CheckResultCode(Sender(), AddTimerTrigger()));
}

// The same check as PortAddTimerTrigger applies, with the result code discarded.
void TDispatcherPacketLink::PortSetTimerTrigger(uint16_t Handle, int32_t Ticks, bool Activate) {
    CheckResultCode(Sender(), SetTimerTrigger(Handle, Ticks, Activate));
}
