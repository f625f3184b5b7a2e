// The serial command protocol.
#include "app/command_protocol.h"

#include <algorithm>
#include <cstdio>

#include "platform/text.h"

namespace {

const std::string kEnd = "\r\n";

std::string Hex4(uint16_t word) {
    char text[5];
    std::snprintf(text, sizeof text, "%04X", static_cast<unsigned>(word));
    return text;
}

// The argument of "BTRV" and "DEVN": the line from its 6th character on, whatever the 5th is.
std::wstring Argument(const std::wstring& line) { return line.size() > 5 ? line.substr(5) : L""; }

void SendReadReply(CommandContext& c) {
    const auto words = PackBitStates(c.bitStates);
    std::copy(words.begin(), words.end(), c.curWords.begin());
    std::string current;
    std::string previous;
    for (size_t i = 0; i < kWordCount; ++i) {
        current += Hex4(words[i]);
        previous += Hex4(c.prevWords[i]);
    }
    // The name of the device the words were sampled from, not the first device the latest tick
    // read: a tick that reads a new one but finds the grid covered samples nothing.
    std::string device = platform::WideToAnsi((c.sampledDevice + L"      ").substr(0, 6));
    std::string reply = (c.view.FxMode() ? "FX" : "QR") + device + current + previous + kEnd;
    c.reply(reply);
    std::copy(words.begin(), words.end(), c.prevWords.begin());
}

}  // namespace

std::array<uint16_t, kWordCount> PackBitStates(std::span<const int8_t, kBitCount> bitStates) {
    std::array<uint16_t, kWordCount> words{};
    for (size_t i = 0; i < kWordCount; ++i)
        for (size_t j = 0; j < 16; ++j)
            if (bitStates[i * 16 + j] == 1) words[i] |= static_cast<uint16_t>(1u << j);
    return words;
}

void HandleCommandPacket(CommandContext& c, const std::string& data) {
    const std::wstring line = platform::TrimControls(platform::AnsiToWide(data));
    if (line == L"CPU") {
        c.reply((c.view.FxMode() ? "FX" : "QL") + kEnd);
    } else if (line == L"READ") {
        SendReadReply(c);
    } else if (line == L"STAT") {
        c.reply(StatReply(c.samplingStatus ? c.samplingStatus() : SamplingStatus{}));
    } else if (line.starts_with(L"BTRV")) {
        c.view.SetFieldText(BridgeView::Field::ToggleTarget, Argument(line));
        c.toggleDevice();
        c.reply("OK" + kEnd);
    } else if (line.starts_with(L"DEVN")) {
        c.view.SetFieldText(BridgeView::Field::RequestedFirst, Argument(line));
        c.changeFirstDevice();
        c.reply("OK" + kEnd);
    } else {
        c.reply("??" + kEnd);
    }
}

char StatLetter(SamplingState state) {
    switch (state) {
        case SamplingState::NotSampled:
            return 'W';
        case SamplingState::Sampled:
            return 'R';
        case SamplingState::SampledPartly:
            return 'P';
        case SamplingState::SessionLocked:
            return 'L';
        case SamplingState::GridCovered:
            return 'C';
        case SamplingState::FrameMissing:
            return 'M';
        case SamplingState::MonitorNotAnswering:
            return 'H';
        case SamplingState::FrameNotGrid:
        case SamplingState::CopiesDisagree:
            return 'G';
        case SamplingState::NothingCaptured:
            return 'N';
        case SamplingState::TickFailed:
            break;
    }
    return 'X';
}

std::string StatReply(const SamplingStatus& s) {
    // Held at the field's width, so that the reply keeps its length whatever it is given.
    char fields[16];
    std::snprintf(fields, sizeof fields, "ST%c%05u%03u%c%c", StatLetter(s.state),
                  static_cast<unsigned>(std::min(s.ageTenths, kAgeSaturatedTenths)),
                  static_cast<unsigned>(std::min(s.staleSamples, kBitCount)),
                  s.elevated ? '1' : '0', s.locked ? '1' : '0');
    return fields + kEnd;
}
