// The command protocol: the reply to every kind of line, READ's packing and its previous words,
// STAT's fields, and the arguments of BTRV and DEVN with the action run before "OK".
#include "app/command_protocol.h"

#include <gtest/gtest.h>

#include "tests/support/bridge/monitor_scene.h"
#include "tests/support/bridge/serial_services_double.h"

namespace {

using Field = BridgeView::Field;

struct ProtocolFixture : ::testing::Test {
    SerialServicesDouble serial;
    FakeView view;
    std::array<int8_t, kBitCount> bitStates{};
    std::wstring sampledDevice = L"X000";
    std::array<uint16_t, kWordCount> curWords{};
    std::array<uint16_t, kWordCount> prevWords{};
    std::vector<std::string> log;  // actions and replies, in order
    SamplingStatus status;         // what STAT is told
    bool sends = true;             // whether a reply reaches the remote party
    CommandContext context{view,
                           bitStates,
                           sampledDevice,
                           curWords,
                           prevWords,
                           [this](const std::string& line) {
                               serial.port->PutString(line);
                               return sends;
                           },
                           [this] { log.push_back("toggle " + Narrow(Field::ToggleTarget)); },
                           [this] { log.push_back("first " + Narrow(Field::RequestedFirst)); },
                           [this] { return status; }};

    ProtocolFixture() {
        serial.ports->AddPort(1);
        serial.port->SetComNumber(1);
        serial.port->SetOpen(true);
    }
    std::string Narrow(Field f) { return std::string(view.texts[f].begin(), view.texts[f].end()); }
    // The replies sent for one packet, with the actions it ran before them.
    std::vector<std::string> Send(const std::string& line) {
        log.clear();
        size_t before = serial.port->Sent().size();
        HandleCommandPacket(context, line);
        const auto& sent = serial.port->Sent();
        for (size_t i = before; i < sent.size(); ++i) log.push_back(sent[i]);
        return log;
    }
};

std::string Zeros(int words) { return std::string(4 * static_cast<size_t>(words), '0'); }

TEST_F(ProtocolFixture, EveryLineGetsTheReplyOfTheFirstCommandThatApplies) {
    struct Case {
        std::string line;
        bool fx;
        std::vector<std::string> result;
    };
    const std::string read = "QRX000  " + Zeros(20) + "\r\n";
    const std::string stat = "STW99999000" "00\r\n";
    const Case cases[] = {
        {"CPU\r\n", false, {"QL\r\n"}},
        {"CPU\r\n", true, {"FX\r\n"}},
        {"  READ \r\n", false, {read}},
        {"READ\x01\x1f\r\n", false, {read}},
        {"READ", false, {read}},
        {"read\r\n", false, {"??\r\n"}},
        {"CPU1\r\n", false, {"??\r\n"}},
        {"READ X\r\n", false, {"??\r\n"}},
        {"STAT\r\n", false, {stat}},
        {" STAT\t\r\n", true, {stat}},
        {"stat\r\n", false, {"??\r\n"}},
        {"STATUS\r\n", false, {"??\r\n"}},
        {"STAT X\r\n", false, {"??\r\n"}},
        {"\r\n", false, {"??\r\n"}},
        {"", false, {"??\r\n"}},
        {"BTRVX010\r\n", false, {"toggle 010", "OK\r\n"}},
        {"BTRV X010\r\n", true, {"toggle X010", "OK\r\n"}},
        {"BTRV\r\n", false, {"toggle ", "OK\r\n"}},
        {"BTRV \r\n", false, {"toggle ", "OK\r\n"}},
        {"BTRVXY\r\n", false, {"toggle Y", "OK\r\n"}},
        {"DEVN\r\n", false, {"first ", "OK\r\n"}},
        {"DEVN Y100\r\n", false, {"first Y100", "OK\r\n"}},
        {" DEVN X0 1 \r\n", false, {"first X0 1", "OK\r\n"}},
        {"btrv X010\r\n", false, {"??\r\n"}},
        {"\xff\xfe\r\n", false, {"??\r\n"}},
    };
    for (const Case& c : cases) {
        view.fx = c.fx;
        view.texts[Field::ToggleTarget] = view.texts[Field::RequestedFirst] = L"unchanged";
        EXPECT_EQ(Send(c.line), c.result) << "line \"" << c.line << "\"";
    }
}

TEST_F(ProtocolFixture, ReadPacksOnBitsAndCarriesThePreviousWords) {
    view.fx = true;
    bitStates[0] = 1;
    bitStates[7] = 1;
    bitStates[3] = -1;  // undecided packs as 0, like OFF
    bitStates[9 * 16 + 15] = 1;
    const std::string words = "0081" + Zeros(8) + "8000";
    EXPECT_EQ(Send("READ\r\n"), std::vector<std::string>{"FXX000  " + words + Zeros(10) + "\r\n"});
    EXPECT_EQ(Send("READ\r\n"), std::vector<std::string>{"FXX000  " + words + words + "\r\n"});
    EXPECT_EQ(prevWords[0], 0x81);
    EXPECT_EQ(curWords[9], 0x8000);

    bitStates = {};
    bitStates[16 + 4] = 1;
    view.fx = false;
    const std::string next =
        "0000"
        "0010" +
        Zeros(8);
    EXPECT_EQ(Send("READ\r\n"), std::vector<std::string>{"QRX000  " + next + words + "\r\n"});
    EXPECT_EQ(Send("READ\r\n")[0].size(), 90u);
}

// A READ reply that could not be sent leaves the previous words as they were: the next reply
// carries the words of the latest one the remote party got.
TEST_F(ProtocolFixture, AReadReplyNotSentLeavesThePreviousWords) {
    bitStates[0] = 1;
    Send("READ\r\n");  // sent: 0001
    bitStates[1] = 1;
    sends = false;
    Send("READ\r\n");  // 0003, lost on the way
    EXPECT_EQ(prevWords[0], 0x0001);
    sends = true;
    bitStates[2] = 1;
    EXPECT_EQ(Send("READ\r\n"),
              std::vector<std::string>{"QRX000  0007" + Zeros(9) + "0001" + Zeros(9) + "\r\n"});
    EXPECT_EQ(prevWords[0], 0x0007);
}

// The device field names the device the states were sampled from, whatever the first-device
// field shows now.
TEST_F(ProtocolFixture, ReadDeviceFieldIsSixCharactersCutOrPadded) {
    struct Case {
        std::wstring sampled;
        std::string field;
    };
    const Case cases[] = {{L"X0123456", "X01234"}, {L"", "      "}, {L"Y1F", "Y1F   "}};
    view.texts[Field::FirstDevice] = L"Y100";
    for (const Case& c : cases) {
        sampledDevice = c.sampled;
        EXPECT_EQ(Send("READ\r\n"), std::vector<std::string>{"QR" + c.field + Zeros(20) + "\r\n"});
    }
}

// STAT's line keeps its 15 characters whatever it says: an age past five digits and a count past
// the grid's samples are held at the field's largest value, never widened or wrapped.
TEST_F(ProtocolFixture, StatSaysTheStateTheAgeTheStaleSamplesAndTheFlagsInFixedFields) {
    struct Case {
        SamplingState state;
        uint32_t ageTenths;
        size_t stale;
        bool elevated, locked;
        std::string reply;
    };
    using S = SamplingState;
    const Case cases[] = {
        {S::Sampled, 0, 0, false, false,
         "STR00000000"
         "00"},
        {S::Sampled, 2, 0, true, false,
         "STR00002000"
         "10"},
        {S::SampledPartly, 1, 37, false, false,
         "STP00001037"
         "00"},
        {S::SampledPartly, 0, 160, false, false,
         "STP00000160"
         "00"},
        {S::SessionLocked, 123, 0, false, true,
         "STL00123000"
         "01"},
        {S::GridCovered, 4567, 12, true, true,
         "STC04567012"
         "11"},
        {S::FrameMissing, 99998, 0, false, false,
         "STM99998000"
         "00"},
        {S::MonitorNotAnswering, 99999, 0, false, false,
         "STH99999000"
         "00"},
        {S::FrameNotGrid, 100000, 0, false, false,
         "STG99999000"
         "00"},
        {S::CopiesDisagree, 42, 0, false, false,
         "STG00042000"
         "00"},
        {S::NothingCaptured, 0xFFFFFFFFu, 161, false, false,
         "STN99999160"
         "00"},
        {S::TickFailed, 10, 0, false, false,
         "STX00010000"
         "00"},
        {S::NotSampled, 99999, 0, false, false,
         "STW99999000"
         "00"},
    };
    for (const Case& c : cases) {
        status = {.state = c.state,
                  .ageTenths = c.ageTenths,
                  .everRead = true,
                  .staleSamples = c.stale,
                  .elevated = c.elevated,
                  .locked = c.locked};
        EXPECT_EQ(Send("STAT\r\n"), std::vector<std::string>{c.reply + "\r\n"}) << c.reply;
    }
}

// Every reply the handler gives has its command's form in the protocol's table, in the mode it
// was given in, and nothing else has a form there: the table is what the command fuzz target
// knows replies by.
TEST_F(ProtocolFixture, EveryReplyHasItsCommandsFormInTheProtocolsTable) {
    struct Case {
        std::string line;
        bool fx;
        std::string command;  // of the form the reply must have
    };
    const Case cases[] = {
        {"CPU\r\n", false, "CPU"},      {"CPU\r\n", true, "CPU"},      {"READ\r\n", false, "READ"},
        {"READ\r\n", true, "READ"},     {"STAT\r\n", false, "STAT"},   {"STAT\r\n", true, "STAT"},
        {"BTRV X1\r\n", false, "BTRV"}, {"DEVN Y0\r\n", true, "DEVN"}, {"what\r\n", false, ""},
    };
    bitStates[5] = 1;
    bitStates[150] = -1;
    for (const Case& c : cases) {
        view.fx = c.fx;
        const std::vector<std::string> sent = Send(c.line);
        ASSERT_FALSE(sent.empty());
        ASSERT_NE(FormOfReply(sent.back()), nullptr) << sent.back();
        // CPU and READ have a form for each mode; BTRV and DEVN share theirs.
        const bool modal = c.command == "CPU" || c.command == "READ";
        bool own = false;
        for (const ReplyForm& f : ReplyForms())
            own = own || (f.command == c.command && (!modal || f.fxMode == c.fx) &&
                          HasReplyForm(f, sent.back()));
        EXPECT_TRUE(own) << c.command << ": " << sent.back();
    }
    // STAT in every state, with the fields at their ends.
    for (int s = 0; s <= static_cast<int>(SamplingState::TickFailed); ++s) {
        status = {.state = static_cast<SamplingState>(s),
                  .ageTenths = 0xFFFFFFFFu,
                  .everRead = true,
                  .staleSamples = 999,
                  .elevated = true,
                  .locked = true};
        const ReplyForm* form = FormOfReply(Send("STAT\r\n").back());
        ASSERT_NE(form, nullptr) << s;
        EXPECT_EQ(form->command, "STAT");
    }
    const std::string words(80, '0');
    for (const std::string& unknown :
         {std::string("QL"), std::string("QX\r\n"), std::string("OK\r\nOK\r\n"),
          "QRX000  " + words + "\r\n" + "x", "QRX000  " + words.substr(1) + "a\r\n",
          "QRX000 " + words + "\r\n", std::string("STZ0000000000\r\n"),
          std::string("STR000000000\r\n"), std::string("STR0000000002\r\n")})
        EXPECT_EQ(FormOfReply(unknown), nullptr) << unknown;
}

}  // namespace
