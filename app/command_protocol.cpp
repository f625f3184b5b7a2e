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
    // The previous words are those of the latest reply the remote party got: a reply that could
    // not be sent leaves them as they were.
    if (c.reply(reply)) std::copy(words.begin(), words.end(), c.prevWords.begin());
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

const std::vector<ReplyForm>& ReplyForms() {
    static const std::vector<ReplyForm> forms = [] {
        const std::string hex = "0123456789ABCDEF";
        const std::string digits = "0123456789";
        std::string letters;
        for (SamplingState state :
             {SamplingState::NotSampled, SamplingState::Sampled, SamplingState::SampledPartly,
              SamplingState::SessionLocked, SamplingState::GridCovered, SamplingState::FrameMissing,
              SamplingState::MonitorNotAnswering, SamplingState::FrameNotGrid,
              SamplingState::NothingCaptured, SamplingState::TickFailed})
            letters += StatLetter(state);
        // READ: the mode's two letters, the sampled device (6 characters, as the field holds
        // them), this reading's ten words and the previous reply's, in hex.
        const std::vector<ReplyPart> readWords{{"", 6}, {hex, 4 * kWordCount * 2}};
        std::vector<ReplyPart> read{{"QR"}};
        read.insert(read.end(), readWords.begin(), readWords.end());
        std::vector<ReplyPart> readFx{{"FX"}};
        readFx.insert(readFx.end(), readWords.begin(), readWords.end());
        return std::vector<ReplyForm>{
            {"CPU", false, {{"QL"}}},
            {"CPU", true, {{"FX"}}},
            {"READ", false, read},
            {"READ", true, readFx},
            // STAT: the state's letter, the age (5 digits), the samples kept (3), two flags.
            {"STAT", false, {{"ST"}, {letters, 1}, {digits, 8}, {"01", 2}}},
            {"BTRV", false, {{"OK"}}},
            {"DEVN", false, {{"OK"}}},
            {"", false, {{"??"}}},
        };
    }();
    return forms;
}

bool HasReplyForm(const ReplyForm& form, std::string_view reply) {
    for (const ReplyPart& part : form.parts) {
        if (part.count == 0) {
            if (!reply.starts_with(part.text)) return false;
            reply.remove_prefix(part.text.size());
            continue;
        }
        if (reply.size() < part.count) return false;
        for (size_t i = 0; i < part.count; ++i)
            if (!part.text.empty() && part.text.find(reply[i]) == std::string::npos) return false;
        reply.remove_prefix(part.count);
    }
    return reply == kEnd;
}

const ReplyForm* FormOfReply(std::string_view reply) {
    for (const ReplyForm& form : ReplyForms())
        if (HasReplyForm(form, reply)) return &form;
    return nullptr;
}
