// The peer's decoding of STAT replies, against the lines Pelkan's own protocol makes.
#include "tools/peer/stat_reply.h"

#include <gtest/gtest.h>

#include "app/command_protocol.h"

namespace {

// Reply layout as the cases show it: "ST", a state letter, the age in tenths of a second in five
// digits, the stale-sample count in three, then the elevated and locked flags as one digit each; a
// trailing CRLF, a bare LF or no line end all parse.
TEST(StatReply, DecodesEachField) {
    struct Case {
        std::string line;
        peer::StatReply reply;
    };
    const Case cases[] = {
        {"STR00002000" "00\r\n", {'R', 2, 0, false, false}},
        {"STP00001037" "00", {'P', 1, 37, false, false}},
        {"STC04567012" "11\r\n", {'C', 4567, 12, true, true}},
        {"STW99999160" "01\n", {'W', 99999, 160, false, true}},
    };
    // For example "STC04567012" "11" gives state 'C', age 4567, 12 stale samples, and both flags
    // set.
    for (const Case& c : cases) {
        const std::optional<peer::StatReply> r = peer::ParseStatReply(c.line);
        ASSERT_TRUE(r) << c.line;
        EXPECT_EQ(*r, c.reply) << c.line;
    }
}

// The parser checks the exact length, the prefix, the state letter, decimal digits, a stale count
// of at most 160 and flags of exactly 0 or 1; the last case fails on the space in the locked flag.
TEST(StatReply, RejectsWhatIsNotAStatReply) {
    for (const std::string line : {
             "OK\r\n", "??\r\n", "FX\r\n",
             "STR0000200000X\r\n",  // a character too many
             "STR000020000\r\n",    // one too few
             "SXR00002000" "00",    // not "ST"
             "STZ00002000" "00",    // a letter STAT does not give
             "STR0000A000" "00",    // the age not decimal
             "STR00002161" "00",    // more stale samples than the grid has
             "STR00002000" "20",    // a flag neither 0 nor 1
             "STR00002000" "0 ",
         })
        EXPECT_FALSE(peer::ParseStatReply(line)) << line;
}

// Whatever Pelkan's protocol puts in a STAT reply, the peer reads back: every state, ages and
// counts at and beyond their fields' largest values, each flag.
TEST(StatReply, ReadsBackEveryReplyThePelkanProtocolMakes) {
    struct Case {
        SamplingState state;
        char letter;
        std::string words;
    };
    using S = SamplingState;
    // Each sampling state is paired with the letter the reply carries and the words the peer shows
    // for it.
    const Case states[] = {
        {S::NotSampled, 'W', "not sampling yet"},
        {S::Sampled, 'R', "grid read"},
        {S::SampledPartly, 'P', "grid read in part (the covered samples keep their states)"},
        {S::SessionLocked, 'L', "screen locked"},
        {S::GridCovered, 'C', "grid covered"},
        {S::FrameMissing, 'M', "monitor not found"},
        {S::MonitorNotAnswering, 'H', "monitor not answering"},
        {S::FrameNotGrid, 'G', "geometry does not match the grid"},
        {S::NothingCaptured, 'N', "screen could not be copied"},
        {S::TickFailed, 'X', "sampling failed"},
    };
    struct Values {
        uint32_t age, ageRead;
        size_t stale;
        uint32_t staleRead;
        bool elevated, locked;
    };
    // The last row goes past both fields: an age of 250000 must read back as 99999 and 300 stale
    // samples as 160. The parser rejects 161, so the clamp has to happen when the reply is made.
    const Values values[] = {
        {0, 0, 0, 0, false, false},       {123, 123, 37, 37, true, false},
        {99999, 99999, 160, 160, false, true}, {250000, 99999, 300, 160, true, true},
    };
    // 10 states times 4 value rows give 40 replies, each made by Pelkan's protocol and then
    // parsed.
    for (const Case& c : states) {
        for (const Values& v : values) {
            const std::string line = ::StatReply({.state = c.state,
                                                .ageTenths = v.age,
                                                .everRead = true,
                                                .staleSamples = v.stale,
                                                .elevated = v.elevated,
                                                .locked = v.locked});
            const std::optional<peer::StatReply> r = peer::ParseStatReply(line);
            ASSERT_TRUE(r) << line;
            EXPECT_EQ(*r, (peer::StatReply{c.letter, v.ageRead, v.staleRead, v.elevated, v.locked}))
                << line;
            EXPECT_EQ(peer::StatStateWords(r->state), c.words);
        }
    }
}

TEST(StatReply, IsWordedForPeople) {
    // Age 130 tenths is shown as 13.0 s; each flag adds its own line only when set.
    EXPECT_EQ(peer::FormatStatReply({'C', 130, 12, true, true}),
              "  state: grid covered\n"
              "  last read: 13.0 s ago\n"
              "  stale samples: 12 of 160\n"
              "  the application runs as administrator: Pelkan acts on nothing until it does\n"
              "  the screen is locked: nothing is read or sent\n");
    // The largest age the field holds is worded as that age or longer, or never read; with neither
    // flag set, no flag lines follow.
    EXPECT_EQ(peer::FormatStatReply({'M', 99999, 0, false, false}),
              "  state: monitor not found\n"
              "  last read: 9999.9 s ago or longer, or never\n"
              "  stale samples: 0 of 160\n");
}

}  // namespace
