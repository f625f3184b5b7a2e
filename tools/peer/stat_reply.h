// Decoding of Pelkan's reply to "STAT" for the command-line peer: how fresh the states READ
// reports are, and why Pelkan reads nothing when it does not.
#pragma once
#include <cstdint>
#include <optional>
#include <string>

namespace peer {

// The age field's largest value: the latest reading is that old or older, or there was none.
constexpr uint32_t kStatAgeHeld = 99999;

struct StatReply {
    char state = 'W';         // the state's letter, one of "RPLCMHGNXW"
    uint32_t ageTenths = 0;   // since the latest reading, in tenths of a second
    uint32_t staleSamples = 0;  // samples of that reading that kept an earlier state (0-160)
    bool elevated = false;    // the application runs above Pelkan: no action reaches it
    bool locked = false;      // the session was last found locked
    bool operator==(const StatReply&) const = default;
};

// Parses one reply line (with or without its CR LF). Nothing when the line is not a STAT reply.
std::optional<StatReply> ParseStatReply(const std::string& line);

// The state's letter in words ("grid covered"); empty for a letter STAT does not give.
std::string StatStateWords(char state);

// The reply for people, one fact a line.
std::string FormatStatReply(const StatReply& reply);

}  // namespace peer
