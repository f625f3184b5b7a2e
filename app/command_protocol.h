// The serial command protocol: one reply line for each command line the packet delivers
// ("CPU", "READ", "STAT", "BTRV <device>", "DEVN <device>", "??" for anything else).
#pragma once
#include <array>
#include <cstdint>
#include <functional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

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
    // Puts a reply line out on the port; false when it could not (the remote party never got it).
    std::function<bool(const std::string& line)> reply;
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

// The protocol's table of replies: every reply a command line can get, by the command that gets
// it. The protocol's tests hold each reply the handler gives to its command's form, and the command
// fuzz target takes a reply it puts out as known only when a form here matches it, so a reply
// added to the protocol is added here, once.
struct ReplyPart {
    std::string text;  // count 0: these characters as they are; otherwise the characters allowed
    size_t count = 0;  // how many characters, each one of text (any byte when text is empty)
};
struct ReplyForm {
    std::string command;           // "CPU", "READ", "STAT", "BTRV", "DEVN"; empty: any other line
    bool fxMode = false;           // whether the window's FX mode is on for this form
    std::vector<ReplyPart> parts;  // the reply's characters in order, CR LF after them
};
const std::vector<ReplyForm>& ReplyForms();
// Whether the reply, CR LF included, has this form.
bool HasReplyForm(const ReplyForm& form, std::string_view reply);
// The first form that matches the reply whole, or none.
const ReplyForm* FormOfReply(std::string_view reply);
