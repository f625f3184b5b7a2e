// STAT reply parsing for the command-line peer.
#include "tools/peer/stat_reply.h"

#include <cstdio>

namespace peer {
namespace {

// Reads exactly `digits` characters from `at`, rejecting any non-digit; the caller has already
// checked the length, and five digits (at most 99999) cannot overflow. "00123" gives 123.
bool ParseDecimal(const std::string& text, size_t at, size_t digits, uint32_t& out) {
    out = 0;
    for (size_t i = at; i < at + digits; ++i) {
        if (text[i] < '0' || text[i] > '9') return false;
        out = out * 10 + static_cast<uint32_t>(text[i] - '0');
    }
    return true;
}

bool ParseFlag(char c, bool& out) {
    if (c != '0' && c != '1') return false;
    out = c == '1';
    return true;
}

// Tenths to seconds with one decimal: 123 becomes "12.3 s".
std::string Age(uint32_t tenths) {
    char text[32];
    std::snprintf(text, sizeof text, "%u.%u s", tenths / 10, tenths % 10);
    return text;
}

}  // namespace

// Also serves as the parser's check of the state letter: an empty result means STAT never gives
// that letter.
std::string StatStateWords(char state) {
    switch (state) {
        case 'R':
            return "grid read";
        case 'P':
            return "grid read in part (the covered samples keep their states)";
        case 'L':
            return "screen locked";
        case 'C':
            return "grid covered";
        case 'M':
            return "monitor not found";
        case 'H':
            return "monitor not answering";
        case 'G':
            return "geometry does not match the grid";
        case 'N':
            return "screen could not be copied";
        case 'X':
            return "sampling failed";
        case 'W':
            return "not sampling yet";
        default:
            return {};
    }
}

std::optional<StatReply> ParseStatReply(const std::string& line) {
    std::string text = line;
    while (!text.empty() && (text.back() == '\n' || text.back() == '\r')) text.pop_back();
    // A STAT reply is exactly 13 characters: "ST", the state letter, five age digits, three
    // stale-sample digits, then the elevated and locked flags. "STR0001200510" parses as state R,
    // age 12 (1.2 s), 5 stale samples, elevated, not locked.
    if (text.size() != 13 || text.compare(0, 2, "ST") != 0) return std::nullopt;
    StatReply reply;
    reply.state = text[2];
    if (StatStateWords(reply.state).empty()) return std::nullopt;
    if (!ParseDecimal(text, 3, 5, reply.ageTenths)) return std::nullopt;
    // More stale samples than the 160 samples of a reading rejects the line.
    if (!ParseDecimal(text, 8, 3, reply.staleSamples) || reply.staleSamples > 160)
        return std::nullopt;
    if (!ParseFlag(text[11], reply.elevated) || !ParseFlag(text[12], reply.locked))
        return std::nullopt;
    return reply;
}

std::string FormatStatReply(const StatReply& reply) {
    std::string out = "  state: " + StatStateWords(reply.state) + "\n";
    out += "  last read: " +
           (reply.ageTenths >= kStatAgeHeld ? std::string("9999.9 s ago or longer, or never")
                                            : Age(reply.ageTenths) + " ago") +
           "\n";
    out += "  stale samples: " + std::to_string(reply.staleSamples) + " of 160\n";
    if (reply.elevated)
        out += "  the application runs as administrator: Pelkan acts on nothing until it does\n";
    if (reply.locked) out += "  the screen is locked: nothing is read or sent\n";
    return out;
}

}  // namespace peer
