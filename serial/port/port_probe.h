// Port enumeration: whether a port number can be used, and its display name.
#pragma once
#include <cstdint>
#include <string>
#include <vector>

// Process-wide switches of ProbePort, both true at start; set on the main thread.
// ProbeThroughDispatcher: probe through a temporary device-layer dispatcher, else with direct
// system calls. CountPortsInUse: a port that exists counts even when another program holds it,
// else only a port that can be opened now.
extern bool ProbeThroughDispatcher;
extern bool CountPortsInUse;

// Port 0 is never available; no upper bound is checked.
bool ProbePort(int32_t ComNumber);
// "COM" and the number in decimal.
std::wstring MakeComName(uint16_t ComNumber);

// The ports the system names, by number, ascending, without opening any (an open raises DTR on a
// device that is not ours, and a Bluetooth port can hold the open for seconds): on Windows the
// ports of HKLM\HARDWARE\DEVICEMAP\SERIALCOMM and the COM names among the DOS devices; on the
// host the numbers up to 256 whose entry is a pseudo-terminal or whose device exists.
std::vector<uint16_t> SystemPortNumbers();
// The number of a port name "COM<n>" (any case; n from 1 to 65535); 0 for any other text.
uint16_t ComNumberOfName(const std::wstring& Name);

// The direct probe of one build (port_probe_win.cpp, port_probe_host.cpp).
bool ProbePortDirect(int32_t ComNumber, bool CountInUse);
