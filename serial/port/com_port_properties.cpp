// The port component's settings: each setter stores its value and, while the port is open,
// applies it to the dispatcher at once. Flow control thresholds, trace and log control.
#include <algorithm>
#include <string>

#include "serial/port/com_port.h"

namespace {

// Builds the dispatcher's hardware flow word by ORing one bit per option in the set. An empty set
// gives 0, which SetHWFlowOptions takes as hardware flow off and so fills in no thresholds.
uint32_t HWFlowWord(THWFlowOptionSet s) {
    uint32_t w = 0;
    if (s.Contains(THWFlowOptions::hwfUseDTR)) w |= hw_flow::UseDtr;
    if (s.Contains(THWFlowOptions::hwfUseRTS)) w |= hw_flow::UseRts;
    if (s.Contains(THWFlowOptions::hwfRequireDSR)) w |= hw_flow::RequireDsr;
    if (s.Contains(THWFlowOptions::hwfRequireCTS)) w |= hw_flow::RequireCts;
    return w;
}

// Maps the single software flow choice to its bits: swfBoth ORs both bits, while swfNone and any
// unlisted value give 0, which SetSWFlowOptions sends as SWFlowDisable.
uint32_t SWFlowWord(TSWFlowOptions o) {
    switch (o) {
        case TSWFlowOptions::swfReceive:
            return sw_flow::Receive;
        case TSWFlowOptions::swfTransmit:
            return sw_flow::Transmit;
        case TSWFlowOptions::swfBoth:
            return sw_flow::Receive | sw_flow::Transmit;
        case TSWFlowOptions::swfNone:
            break;
    }
    return 0;
}

}  // namespace

void TSioCustomComPort::SetDeviceLayer(TDeviceLayer Value) {
    // A change is taken only while the port is closed and only to a layer held in FDeviceLayers.
    // Any other request returns without effect and without error.
    if (FPortState != TPortState::psClosed || !FDeviceLayers.Contains(Value)) return;
    FDeviceLayer = Value;
    AfterDeviceLayerChange();
}

void TSioCustomComPort::SetComNumber(uint16_t Value) {
    if (Value == FComNumber) return;
    if (!IsOpen()) {
        FComNumber = Value;
        return;
    }
    // The close saves the triggers and the open gives them to the new dispatcher, before the
    // users hear of it: restoring them again afterwards would take back the triggers a user (a
    // packet manager's timer) took at the open.
    const TTraceLogState tracing = FTracing;
    const TTraceLogState logging = FLogging;
    SetOpen(false);
    FComNumber = Value;
    // Set while the port is closed, these only store a state: tlOn stays tlOn, and any state other
    // than tlOn or tlOff is stored as tlOff.
    SetTracing(tracing);
    SetLogging(logging);
    SetOpen(true);
}

void TSioCustomComPort::ApplyLine() {
    // All four line settings go to the dispatcher in one call, so each setter below stores only
    // its own field and calls this. While closed, nothing is sent.
    if (IsOpen())
        Check(FDispatcher->SetLine(FBaud, static_cast<uint32_t>(FParity),
                                   static_cast<TDatabits>(FDataBits),
                                   static_cast<TStopbits>(FStopBits)));
}

void TSioCustomComPort::SetBaud(int32_t Value) {
    if (Value == FBaud) return;
    // The field is stored before ApplyLine, so if Check throws, the new value stays stored.
    FBaud = Value;
    ApplyLine();
}

void TSioCustomComPort::SetParity(TParity Value) {
    if (Value == FParity) return;
    FParity = Value;
    ApplyLine();
}

void TSioCustomComPort::SetDataBits(uint16_t Value) {
    if (Value == FDataBits) return;
    FDataBits = Value;
    ApplyLine();
}

void TSioCustomComPort::SetStopBits(uint16_t Value) {
    if (Value == FStopBits) return;
    FStopBits = Value;
    ApplyLine();
}

void TSioCustomComPort::SetInSize(uint16_t Value) {
    if (Value == FInSize) return;
    FInSize = Value;
    // The buffer sizes are sent as a pair, and SetCommBuffers' result is not passed through Check.
    if (IsOpen()) (void)FDispatcher->SetCommBuffers(FInSize, FOutSize);
}

void TSioCustomComPort::SetOutSize(uint16_t Value) {
    if (Value == FOutSize) return;
    FOutSize = Value;
    if (IsOpen()) (void)FDispatcher->SetCommBuffers(FInSize, FOutSize);
}

void TSioCustomComPort::SetDTR(bool Value) {
    // FForce lets an unchanged value be sent again. While open, FDTR takes the value only when the
    // checked result is 0; while closed, it is just stored.
    if (Value == FDTR && !FForce) return;
    if (IsOpen()) {
        if (Check(FDispatcher->SetDtr(Value)) == 0) FDTR = Value;
    } else {
        FDTR = Value;
    }
}

void TSioCustomComPort::SetRTS(bool Value) {
    if (Value == FRTS && !FForce) return;
    if (IsOpen()) {
        if (Check(FDispatcher->SetRts(Value)) == 0) FRTS = Value;
    } else {
        FRTS = Value;
    }
}

void TSioCustomComPort::SetHWFlowOptions(THWFlowOptionSet Value) {
    if (Value == FHWFlowOptions && !FForce) return;
    const uint32_t word = HWFlowWord(Value);
    if (word != 0) {
        // With any hardware option on, missing or oversized thresholds default to nine tenths and
        // one tenth of FInSize. For example, FInSize 4096 gives full 3686 and resume 409.
        if (FBufferFull == 0 || FBufferFull > FInSize) FBufferFull = FInSize * 9 / 10;
        if (FBufferResume == 0 || FBufferResume > FBufferFull) FBufferResume = FInSize / 10;
    }
    if (IsOpen()) Check(FDispatcher->HWFlowOptions(FBufferFull, FBufferResume, word));
    FHWFlowOptions = Value;
    // FHWFlowOptions is stored first. SetRS485Mode(true) calls back here with both RTS/CTS options
    // removed, so this branch is not taken again and the two setters do not loop.
    if (Value.Contains(THWFlowOptions::hwfUseRTS) || Value.Contains(THWFlowOptions::hwfRequireCTS))
        SetRS485Mode(false);
}

void TSioCustomComPort::SetSWFlowOptions(TSWFlowOptions Value) {
    if (Value == FSWFlowOptions && !FForce) return;
    const uint32_t word = SWFlowWord(Value);
    if (word != 0) {
        // Same defaulting as the hardware setter but at three quarters and one quarter: FInSize
        // 4096 gives full 3072 and resume 1024. Both setters share FBufferFull and FBufferResume,
        // so whichever runs first fills them.
        if (FBufferFull == 0 || FBufferFull > FInSize) FBufferFull = FInSize * 3 / 4;
        if (FBufferResume == 0 || FBufferResume > FBufferFull) FBufferResume = FInSize / 4;
    }
    if (IsOpen()) {
        if (word != 0)
            Check(FDispatcher->SWFlowEnable(FBufferFull, FBufferResume, word));
        else
            Check(FDispatcher->SWFlowDisable());
    }
    FSWFlowOptions = Value;
}

void TSioCustomComPort::ReapplyFlow() {
    const bool force = FForce;
    // Forcing makes both setters resend their unchanged options with the current thresholds. The
    // former FForce is restored on both the normal and the throwing path.
    FForce = true;
    try {
        SetHWFlowOptions(FHWFlowOptions);
        SetSWFlowOptions(FSWFlowOptions);
    } catch (...) {
        FForce = force;
        throw;
    }
    FForce = force;
}

void TSioCustomComPort::SetBufferFull(uint16_t Value) {
    if (Value == FBufferFull && !FForce) return;
    // A value above FInSize becomes nine tenths of itself (2000 becomes 1800); ReapplyFlow then
    // resends both flow settings.
    FBufferFull = Value > FInSize ? static_cast<uint16_t>(Value * 9 / 10) : Value;
    ReapplyFlow();
}

void TSioCustomComPort::SetBufferResume(uint16_t Value) {
    if (Value == FBufferResume && !FForce) return;
    // A value above FBufferFull becomes a tenth of FBufferFull: with full 900, a request of 1000
    // gives 90.
    FBufferResume = Value > FBufferFull ? static_cast<uint16_t>(FBufferFull / 10) : Value;
    ReapplyFlow();
}

void TSioCustomComPort::SetXOnChar(char Value) {
    if (Value == FXOnChar && !FForce) return;
    FXOnChar = Value;
    // Both characters go to the dispatcher together, so changing one resends the other.
    if (IsOpen()) Check(FDispatcher->SWFlowChars(FXOnChar, FXOffChar));
}

void TSioCustomComPort::SetXOffChar(char Value) {
    if (Value == FXOffChar && !FForce) return;
    FXOffChar = Value;
    if (IsOpen()) Check(FDispatcher->SWFlowChars(FXOnChar, FXOffChar));
}

void TSioCustomComPort::SetUseEventWord(bool Value) {
    if (Value == FUseEventWord && !FForce) return;
    FUseEventWord = Value;
    if (IsOpen()) {
        // Option bit 4 on the dispatcher follows this flag.
        if (Value)
            FDispatcher->OptionsOn(4);
        else
            FDispatcher->OptionsOff(4);
    }
}

void TSioCustomComPort::SetRS485Mode(bool Value) {
    if (Value == FRS485Mode && !FForce) return;
    FRS485Mode = Value;
    if (IsOpen()) FDispatcher->SetRS485Mode(Value);
    // Turning RS-485 on drops the RTS and CTS hardware options and lowers RTS.
    if (Value) {
        THWFlowOptionSet hw = FHWFlowOptions;
        hw.Exclude(THWFlowOptions::hwfUseRTS).Exclude(THWFlowOptions::hwfRequireCTS);
        SetHWFlowOptions(hw);
        SetRTS(false);
    }
}

void TSioCustomComPort::SetThreadBoost(TSioThreadBoost Value) {
    if (Value == FThreadBoost && !FForce) return;
    FThreadBoost = Value;
    if (IsOpen()) FDispatcher->SetThreadBoost(static_cast<uint8_t>(Value));
}

void TSioCustomComPort::SetTriggerLength(uint16_t Value) {
    if (Value == FTriggerLength && !FForce) return;
    // RemoveAllTriggers resets FTriggerLength to 0, so a later set of the same nonzero length is
    // sent again.
    FTriggerLength = Value;
    if (IsOpen()) FDispatcher->ChangeLengthTrigger(Value);
}

// The base address is not stored on the port: it is read from the dispatcher and is 0 while
// closed.
uint16_t TSioCustomComPort::BaseAddress() { return IsOpen() ? FDispatcher->GetBaseAddress() : 0; }

void TSioCustomComPort::SetBaseAddress(uint16_t Value) {
    if (!IsOpen()) return;
    // While closed, a new address is ignored. While open, it is sent only when it differs from the
    // dispatcher's current one or when forced.
    if (Value != FDispatcher->GetBaseAddress() || FForce) FDispatcher->SetBaseAddress(Value);
}

// ---- trace and log ----

void TSioCustomComPort::SetTracing(TTraceLogState Value) { SetTraceLogState(false, Value); }
void TSioCustomComPort::SetLogging(TTraceLogState Value) { SetTraceLogState(true, Value); }

// One state table for both: the trace (Log false) and the dispatch log (Log true). Only the log's
// dump and append results are checked; every trace result that the table names is.
void TSioCustomComPort::SetTraceLogState(bool Log, TTraceLogState Value) {
    // current aliases FLogging or FTracing, so every state change below writes the selected field.
    TTraceLogState& current = Log ? FLogging : FTracing;
    if (Value == current && !FForce) return;
    if (!IsOpen()) {
        current = (Value == TTraceLogState::tlOff || Value == TTraceLogState::tlOn)
                      ? Value
                      : TTraceLogState::tlOff;
        return;
    }
    TSioBaseDispatcher& d = *FDispatcher;
    // A paused trace or log still holds its buffer, so dump, append and clear treat it like one
    // that is on.
    const bool running = current == TTraceLogState::tlOn || current == TTraceLogState::tlPause;
    auto start = [&] { Log ? d.StartDispatchLogging() : d.StartTracing(); };
    auto write = [&](bool append) {
        if (Log)
            Check(append ? d.AppendDispatchLog(FLogName, FLogHex, FLogAllHex)
                         : d.DumpDispatchLog(FLogName, FLogHex, FLogAllHex));
        else
            Check(append ? d.AppendTrace(FTraceName, FTraceHex, FTraceAllHex)
                         : d.DumpTrace(FTraceName, FTraceHex, FTraceAllHex));
    };
    switch (Value) {
        case TTraceLogState::tlOff:
            if (running) {
                Log ? d.AbortDispatchLogging() : d.AbortTracing();
                current = TTraceLogState::tlOff;
            }
            break;
        case TTraceLogState::tlOn:
            // From pause the recording resumes. Otherwise it is initialised with FLogSize or
            // FTraceSize, which includes a forced tlOn over tlOn.
            if (current == TTraceLogState::tlPause)
                start();
            else if (Log)
                d.InitDispatchLogging(FLogSize);
            else
                Check(d.InitTracing(FTraceSize));
            current = TTraceLogState::tlOn;
            break;
        case TTraceLogState::tlDump:
        case TTraceLogState::tlAppend:
            // start() runs before the write, also restarting a paused one. After dumping or
            // appending, the state becomes tlOff.
            if (running) {
                start();
                write(Value == TTraceLogState::tlAppend);
                current = TTraceLogState::tlOff;
            }
            break;
        case TTraceLogState::tlClear:
            if (running) {
                // Clearing leaves current unchanged.
                if (Log)
                    d.ClearDispatchLogging();
                else
                    Check(d.ClearTracing());
            }
            break;
        case TTraceLogState::tlPause:
            if (current == TTraceLogState::tlOn) {
                Log ? d.StopDispatchLogging() : d.StopTracing();
                current = TTraceLogState::tlPause;
            }
            break;
        case TTraceLogState::tlAppendAndContinue:
            // Appends the buffer to its file and leaves recording on.
            if (running) {
                start();
                write(true);
                current = TTraceLogState::tlOn;
            }
            break;
    }
}

// The cap comes before the comparison: a value over it, set again, is the stored value and
// restarts nothing.
void TSioCustomComPort::SetTraceSize(uint32_t Value) {
    Value = std::min(Value, MaxTraceSize);
    if (Value == FTraceSize) return;
    FTraceSize = Value;
    // A running or paused trace is set off and then back to its former state, so the new size
    // reaches InitTracing.
    if (IsOpen() && (FTracing == TTraceLogState::tlOn || FTracing == TTraceLogState::tlPause)) {
        const TTraceLogState former = FTracing;
        SetTracing(TTraceLogState::tlOff);
        SetTracing(former);
    }
}

void TSioCustomComPort::SetLogSize(uint32_t Value) {
    // Same cap and restart as SetTraceSize, applied to the dispatch log and FLogSize.
    Value = std::min(Value, MaxLogSize);
    if (Value == FLogSize) return;
    FLogSize = Value;
    if (IsOpen() && (FLogging == TTraceLogState::tlOn || FLogging == TTraceLogState::tlPause)) {
        const TTraceLogState former = FLogging;
        SetLogging(TTraceLogState::tlOff);
        SetLogging(former);
    }
}
