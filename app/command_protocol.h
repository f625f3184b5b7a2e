// The serial command protocol: one reply line for each command line the packet delivers
// ("CPU", "READ", "STAT", "BTRV <device>", "DEVN <device>", "??" for anything else).
#pragma once
#include <array>
#include <cstdint>
#include <functional>
#include <span>
#include <string>

#include "app/bridge_view.h"
#include "app/capture_frame.h"
#include "app/sampling_status.h"

constexpr size_t kWordCount = 10;

// What a command reads and runs. The two actions are the main window's "反転" and "先頭変更".
struct CommandContext {
    BridgeView& view;
    std::span<const int8_t, kBitCount> bitStates;
    const std::wstring& sampledDevice;          // the first device bitStates were sampled from
    std::span<uint16_t, kWordCount> curWords;   // the words of the latest READ
    std::span<uint16_t, kWordCount> prevWords;  // the words of the previous READ reply
    std::function<void(const std::string& line)> reply;  // puts a reply line out on the port
    std::function<void()> toggleDevice;       // "反転"
    std::function<void()> changeFirstDevice;  // "先頭変更"
    // How fresh bitStates are now; none: nothing was ever sampled.
    std::function<SamplingStatus()> samplingStatus;
};

// Answers one command line through the context's reply.
void HandleCommandPacket(CommandContext& context, const std::string& data);

// READ's packing: bit j of word i is set when entry i * 16 + j is ON.
std::array<uint16_t, kWordCount> PackBitStates(std::span<const int8_t, kBitCount> bitStates);

// STAT's reply, CR LF included: "ST", the state's letter, the age of the latest reading in tenths
// of a second (5 digits, held at 99999), the samples of that reading kept from before (3 digits),
// then '1' or '0' for an application running above this program and for a locked session.
std::string StatReply(const SamplingStatus& status);
// The letter STAT gives a state.
char StatLetter(SamplingState state);
