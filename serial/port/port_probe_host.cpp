// The direct probe on the host: the termios device the port number maps to exists (counted when
// in use), or can be opened now; and the ports whose device exists.
#include <sys/stat.h>

#include "serial/device/posix_dispatcher.h"
#include "serial/device/posix_ports.h"
#include "serial/port/port_probe.h"

bool ProbePortDirect(int32_t ComNumber, bool CountInUse) {
    const std::wstring name = L"\\\\.\\COM" + std::to_wstring(ComNumber);
    TSioPosixDispatcher d(nullptr);
    if (CountInUse) return d.CheckPort(name);
    if (d.OpenCom(name, 64, 64) < 0) return false;
    (void)d.CloseCom();  // the probe's answer is the open's; the close only lets go again
    return true;
}

std::vector<uint16_t> SystemPortNumbers() {
    std::vector<uint16_t> numbers;
    for (uint16_t number = 1; number <= 256; ++number) {
        const std::optional<posix_ports::TPortTarget> target =
            posix_ports::Resolve(MakeComName(number));
        if (!target) continue;
        struct stat st {};
        if (target->PseudoTerminal || (stat(target->Path.c_str(), &st) == 0 && S_ISCHR(st.st_mode)))
            numbers.push_back(number);
    }
    return numbers;
}
