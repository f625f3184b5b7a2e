// ProbePort through a temporary dispatcher or directly, and MakeComName.
#include "serial/port/port_probe.h"

#include <memory>

#include "serial/dispatch/base_dispatcher.h"
#include "serial/port/device_factory.h"

// Both switches start true; ProbePort reads them on each call.
bool ProbeThroughDispatcher = true;
bool CountPortsInUse = true;

bool ProbePort(int32_t ComNumber) {
    // Port 0 is refused before either switch is consulted.
    if (ComNumber == 0) return false;
    if (!ProbeThroughDispatcher) return ProbePortDirect(ComNumber, CountPortsInUse);
    // Port 12 gives the device path \\.\COM12.
    const std::wstring name = L"\\\\.\\COM" + std::to_wstring(ComNumber);
    std::unique_ptr<TSioBaseDispatcher> d = CreateSystemDispatcher(nullptr);
    if (CountPortsInUse) return d->CheckPort(name);
    // A negative result from the open means the port cannot be used now.
    if (d->OpenCom(name, 64, 64) < 0) return false;
    (void)d->CloseCom();  // the probe's answer is the open's; the close only lets go again
    return true;
}

std::wstring MakeComName(uint16_t ComNumber) { return L"COM" + std::to_wstring(ComNumber); }

uint16_t ComNumberOfName(const std::wstring& Name) {
    // Four to eight characters means "COM" plus one to five digits, so the number stays at most
    // 99999 and cannot overflow; anything above 65535 gives 0, and so does "COM0".
    if (Name.size() < 4 || Name.size() > 8) return 0;
    for (size_t i = 0; i < 3; ++i)
        if ((Name[i] | 0x20) != L"com"[i]) return 0;
    uint32_t number = 0;
    for (size_t i = 3; i < Name.size(); ++i) {
        if (Name[i] < L'0' || Name[i] > L'9') return 0;
        number = number * 10 + static_cast<uint32_t>(Name[i] - L'0');
    }
    return number > 0xFFFF ? 0 : static_cast<uint16_t>(number);
}
