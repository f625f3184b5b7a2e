// The direct probe on Windows: the device's default configuration, or an exclusive open; and the
// ports the system names.
#include <windows.h>

#include <algorithm>
#include <string>
#include <vector>

#include "platform/unique_handle.h"
#include "serial/port/port_probe.h"

bool ProbePortDirect(int32_t ComNumber, bool CountInUse) {
    if (CountInUse) {
        // The record's documented size; a driver that wants more answers no, and the port is
        // not counted.
        const std::wstring name = L"COM" + std::to_wstring(ComNumber);
        COMMCONFIG config{};
        config.dwSize = sizeof(COMMCONFIG);
        DWORD size = sizeof(COMMCONFIG);
        return GetDefaultCommConfigW(name.c_str(), &config, &size) != FALSE;
    }
    const std::wstring device = L"\\\\.\\COM" + std::to_wstring(ComNumber);
    platform::UniqueFileHandle h(
        CreateFileW(device.c_str(), GENERIC_READ | GENERIC_WRITE, 0, nullptr, OPEN_EXISTING,
                    FILE_FLAG_OVERLAPPED | FILE_ATTRIBUTE_NORMAL, nullptr));
    return static_cast<bool>(h);
}

std::vector<uint16_t> SystemPortNumbers() {
    std::vector<uint16_t> numbers;
    const auto add = [&numbers](const std::wstring& name) {
        if (const uint16_t number = ComNumberOfName(name)) numbers.push_back(number);
    };
    // The serial drivers name their ports here (USB adapters and Bluetooth ports included).
    HKEY key = nullptr;
    if (RegOpenKeyExW(HKEY_LOCAL_MACHINE, L"HARDWARE\\DEVICEMAP\\SERIALCOMM", 0, KEY_QUERY_VALUE,
                      &key) == ERROR_SUCCESS) {
        for (DWORD index = 0;; ++index) {
            wchar_t valueName[256];
            DWORD nameLength = 256;
            wchar_t data[64] = {};
            DWORD dataSize = sizeof data - sizeof(wchar_t);
            DWORD type = 0;
            const LONG result = RegEnumValueW(key, index, valueName, &nameLength, nullptr, &type,
                                              reinterpret_cast<BYTE*>(data), &dataSize);
            if (result == ERROR_NO_MORE_ITEMS) break;
            if (result == ERROR_SUCCESS && type == REG_SZ) add(data);
        }
        RegCloseKey(key);
    }
    // A port some other way names (a driver that leaves the key alone, a link a program made).
    std::vector<wchar_t> devices(16384);
    for (int tries = 0; tries < 4; ++tries) {
        const DWORD length =
            QueryDosDeviceW(nullptr, devices.data(), static_cast<DWORD>(devices.size()));
        if (length != 0) {
            for (const wchar_t* name = devices.data(); *name; name += wcslen(name) + 1) add(name);
            break;
        }
        if (GetLastError() != ERROR_INSUFFICIENT_BUFFER) break;
        devices.resize(devices.size() * 4);
    }
    std::sort(numbers.begin(), numbers.end());
    numbers.erase(std::unique(numbers.begin(), numbers.end()), numbers.end());
    return numbers;
}
