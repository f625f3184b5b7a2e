// The in-memory serial services.
#include "tests/support/bridge/serial_services_double.h"

// Closing counts a close only when the port was open, and it clears any line failure so that the
// next open starts with a working line. Asking to open a port that is already open does nothing
// and counts no attempt.
void ComPortDouble::SetOpen(bool open) {
    if (!open) {
        if (open_) ++closeCount_;
        open_ = false;
        lineFailure_.reset();
        return;
    }
    if (open_) return;
    ++openAttempts_;
    // A scripted failure is used up by one attempt, so the open after it goes through the normal
    // checks. The reason is widened one byte per character, so only ASCII text comes through
    // unchanged.
    if (failNextOpen_) {
        std::string reason = *failNextOpen_;
        failNextOpen_.reset();
        throw PortOpenError(std::wstring(reason.begin(), reason.end()));
    }
    uint16_t number = comNumber_;
    // Port 0 takes the prompt answer and keeps it in comNumber_, so a later reopen uses that port
    // without asking again. For example, a prompt answer of 3 opens COM3, and ComNumber() then
    // returns 3.
    if (number == 0) {
        if (!promptAnswer_) throw PortOpenError(L"No port was chosen.");
        number = *promptAnswer_;
        comNumber_ = number;
    }
    const std::wstring name = ports_.MakeComName(number);
    // Existence is checked before use, so a port that is both missing and held reports "does not
    // exist".
    if (!ports_.Exists(number)) throw PortOpenError(name + L" does not exist on this computer.");
    if (ports_.InUse(number)) throw PortOpenError(name + L" is in use by another program.");
    open_ = true;
    ++openCount_;
}

void ComPortDouble::FailLine(std::string failure) {
    if (open_) lineFailure_ = std::move(failure);
}

void ComPortDouble::PutString(const std::string& text) {
    // A failed line refuses sends even though Open() still reports true.
    if (!open_ || lineFailure_) throw SerialDoubleError("port not open");
    if (text.size() > kOutputSize) throw SerialDoubleError("output buffer full");
    // Empty text passes the checks but is not recorded, so Sent() holds only non-empty writes.
    if (!text.empty()) sent_.push_back(text);
}

void DataPacketDouble::SetEnabled(bool enabled) {
    if (enabled) ++armCount_;
    // Arming starts a new packet; disarming drops the partial one.
    collected_.clear();
    enabled_ = enabled;
}

void DataPacketDouble::Receive(const std::string& bytes) {
    for (char c : bytes) {
        // A byte that arrives while the packet is disabled, or while the port is closed or failed,
        // throws away the partial packet, so a packet never spans such a gap.
        if (!enabled_ || !port_.Open() || port_.LineFailure()) {
            collected_.clear();
            continue;
        }
        collected_ += c;
        // With the end string "\r\n", the bytes "OK\r\nX" deliver "OK\r\n", and "X" waits for the
        // next end string.
        if (endCond_.Contains(TPacketEndCond::ecString) && !endString_.empty() &&
            collected_.size() >= endString_.size() &&
            collected_.compare(collected_.size() - endString_.size(), endString_.size(),
                               endString_) == 0) {
            std::string packet;
            // The swap empties collected_ before the handler runs, so bytes received from inside
            // the handler begin a new packet.
            packet.swap(collected_);
            ++armCount_;
            if (onStringPacket_) onStringPacket_(this, packet);
        }
    }
}

void DataPacketDouble::ExpireTimeOut() {
    // On a disabled packet this does nothing, and OnTimeout does not run.
    if (!enabled_) return;
    collected_.clear();
    enabled_ = false;
    if (onTimeout_) onTimeout_(this);
}

bool PortEnumerationDouble::ProbePort(int32_t number) {
    probed_.push_back(number);
    if (number <= 0 || number > 0xFFFF) return false;
    auto n = static_cast<uint16_t>(number);
    if (!Exists(n)) return false;
    // While countPortsInUse_ is true, a port held by another program still probes as present.
    return countPortsInUse_ || !InUse(n);
}

std::wstring PortEnumerationDouble::MakeComName(uint16_t number) const {
    return L"COM" + std::to_wstring(number);
}

void PortEnumerationDouble::SetPortInUse(uint16_t number, bool inUse) {
    if (inUse) {
        inUse_.insert(number);
    } else {
        inUse_.erase(number);
    }
}

// Each double is built before the one that refers to it. The raw pointers are taken before the
// moves, and they stay valid because moving a unique_ptr does not move the object it owns.
SerialServicesDouble::SerialServicesDouble() {
    auto enumeration = std::make_unique<PortEnumerationDouble>();
    auto comPort = std::make_unique<ComPortDouble>(*enumeration);
    auto dataPacket = std::make_unique<DataPacketDouble>(*comPort);
    ports = enumeration.get();
    port = comPort.get();
    packet = dataPacket.get();
    services.ports = std::move(enumeration);
    services.port = std::move(comPort);
    services.packet = std::move(dataPacket);
}
