// Pelkan as a user runs it: the real pelkan.exe under Wine beside the monitor stand-in, a remote
// party on a virtual serial line sending commands, and a hand on Pelkan's buttons.
#include <gmock/gmock.h>
#include <gtest/gtest.h>
#include <unistd.h>

#include <algorithm>
#include <fstream>
#include <optional>
#include <sstream>
#include <iostream>
#include <thread>

#include "app/record_line.h"
#include "tests/e2e/pelkan_session.h"
#include "tools/peer/stat_reply.h"

using namespace std::chrono_literals;
using e2e::PelkanSession;
using e2e::ReadReply;
using testing::AnyOf;
using testing::HasSubstr;
using testing::StartsWith;

namespace {

// Wine 8 answers the port probe for COM1 to COM9 only; COM5 and COM6 belong to the device layer's
// tests and benchmark.
constexpr int kCom = 8;

// Long enough for a few 250 ms samples of the grid.
void LetPelkanSample() { std::this_thread::sleep_for(900ms); }

// READ until its reply starts with `expected` or 5 s have passed; the last reply. For a state
// several changes make at once: on a loaded machine a sample may fall between two of them and
// the next ones come later than LetPelkanSample waits.
std::string ReadUntilItStartsWith(PelkanSession& s, const std::string& expected) {
    const auto deadline = std::chrono::steady_clock::now() + 5s;
    for (;;) {
        std::string reply = s.Command("READ");
        if (reply.starts_with(expected) || std::chrono::steady_clock::now() >= deadline)
            return reply;
        std::this_thread::sleep_for(250ms);
    }
}

std::string TestName() { return testing::UnitTest::GetInstance()->current_test_info()->name(); }

TEST(PelkanEndToEnd, AnswersFromTheGridInFxMode) {
    PelkanSession s(TestName(), kCom, {"--fx", "--first", "X000", "--on", "X000,X007,X012"});
    ASSERT_TRUE(s.Press("START"));
    LetPelkanSample();

    EXPECT_EQ(s.Command("CPU"), "FX\r\n");
    // X000 and X007 are bits 0 and 7 of row 0; X012 is bit 2 of row 1 (octal, 8 a row).
    EXPECT_EQ(s.Command("READ"), ReadReply(true, "X000", {0x0081, 0x0004}, {}));
    EXPECT_EQ(s.Command("READ"), ReadReply(true, "X000", {0x0081, 0x0004}, {0x0081, 0x0004}));
    s.Screenshot("running");

    // What the remote party gets wrong is answered "??", and the line stays usable.
    for (const char* bad : {"read", "cpu", "HELLO", "", "READ X", "CPU1"})
        EXPECT_EQ(s.Command(bad), "??\r\n") << bad;
    EXPECT_EQ(s.Command("  READ \t"), ReadReply(true, "X000", {0x0081, 0x0004}, {0x0081, 0x0004}));

    // Two commands in one burst, and one command split across writes.
    s.Line().Send("CPU\r\nCPU\r\n");
    EXPECT_EQ(s.ReadReply(), "FX\r\n");
    EXPECT_EQ(s.ReadReply(), "FX\r\n");
    s.Line().Send("RE");
    std::this_thread::sleep_for(200ms);
    EXPECT_EQ(s.Exchange("AD\r\n"), ReadReply(true, "X000", {0x0081, 0x0004}, {0x0081, 0x0004}));
}

TEST(PelkanEndToEnd, ToggleAndMoveTheMonitorInFxMode) {
    PelkanSession s(TestName(), kCom, {"--fx", "--first", "X000"});
    ASSERT_TRUE(s.Press("START"));
    LetPelkanSample();

    EXPECT_EQ(s.Command("BTRV X003"), "OK\r\n");
    EXPECT_EQ(s.Standin("get X003"), "ok 1");

    EXPECT_EQ(s.Command("DEVN X40"), "OK\r\n");
    EXPECT_THAT(s.Standin("state"), AnyOf(HasSubstr("first=X40 "), HasSubstr("first=X040 ")));
    ASSERT_EQ(s.Standin("set X041 1"), "ok");
    LetPelkanSample();
    std::string reply = s.Command("READ");
    EXPECT_THAT(reply, AnyOf(StartsWith("FXX40   0002"), StartsWith("FXX040  0002"))) << reply;
    s.Screenshot("moved");
}

TEST(PelkanEndToEnd, AnswersFromTheGridInHexModeAndMovesIt) {
    PelkanSession s(TestName(), kCom, {"--first", "X000", "--on", "X001,X01F"});
    ASSERT_TRUE(s.Press("START"));
    LetPelkanSample();

    EXPECT_EQ(s.Command("CPU"), "QL\r\n");
    EXPECT_EQ(s.Command("READ"), ReadReply(false, "X000", {0x0002, 0x8000}, {}));

    // The monitor selects the cell it was clicked on, and a selected cell reads as undecided:
    // after DEVN's click on the first cell (X02F) the row's value cell takes the selection, so
    // that cell reads its state and toggles like any other.
    EXPECT_EQ(s.Command("DEVN X020"), "OK\r\n");
    EXPECT_THAT(s.Standin("state"), HasSubstr("first=X020 "));
    ASSERT_EQ(s.Standin("set X022 1"), "ok");
    ASSERT_EQ(s.Standin("set X02F 1"), "ok");
    LetPelkanSample();
    std::string reply = ReadUntilItStartsWith(s, "QRX020  8004");
    EXPECT_THAT(reply, StartsWith("QRX020  8004")) << reply;
    EXPECT_EQ(s.Command("BTRV X021"), "OK\r\n");
    EXPECT_EQ(s.Standin("get X021"), "ok 1");
    EXPECT_EQ(s.Command("BTRV X02F"), "OK\r\n");
    EXPECT_EQ(s.Standin("get X02F"), "ok 0");
}

// A grid drawn stretched, as a program that is not DPI aware appears on a monitor at 125 %: with
// that scale written as a number Pelkan reads and clicks it right. (Under Wine every window reports
// 96 DPI and nothing is stretched, so "auto" gives 1 here; the other sessions, whose settings file
// has no scale, read the unstretched grid with "auto".)
TEST(PelkanEndToEnd, AGridDrawnAtAScaleIsReadAndToggledWithThatScale) {
    PelkanSession s(TestName(), kCom, {"--scale", "1.25", "--first", "X000", "--on", "X001,X01F"},
                    "[Capt]\r\nScale=1.25\r\n");
    ASSERT_TRUE(s.Press("START"));
    LetPelkanSample();
    EXPECT_EQ(s.Command("READ"), ReadReply(false, "X000", {0x0002, 0x8000}, {}));
    EXPECT_EQ(s.Command("BTRV X004"), "OK\r\n");
    EXPECT_EQ(s.Standin("get X004"), "ok 1");
    EXPECT_EQ(s.Standin("get X003"), "ok 0");
}

// The stand-in draws its grid larger by itself, with `Scale=auto` (the default): Wine stretches no
// window, so the scale derived is 1 and the frame laid out at 1 does not fit the grid drawn at
// 1.25. Nothing is read from it (READ keeps its zero words, never decided-but-wrong states) and
// STAT says the geometry does not match.
TEST(PelkanEndToEnd, AGridDrawnLargerThanTheDerivedScaleIsNotReadAndStatSaysWhy) {
    PelkanSession s(TestName(), kCom, {"--scale", "1.25", "--first", "X000", "--on", "X001,X01F"});
    ASSERT_TRUE(s.Press("START"));
    LetPelkanSample();
    const std::string reply = s.Command("STAT");
    const std::optional<peer::StatReply> stat = peer::ParseStatReply(reply);
    ASSERT_TRUE(stat) << reply;
    EXPECT_EQ(stat->state, 'G') << reply;
    EXPECT_EQ(stat->ageTenths, peer::kStatAgeHeld) << reply;  // never read
    // No first device either: the words were read from none.
    EXPECT_EQ(s.Command("READ"), ReadReply(false, "", {}, {}));
    s.Screenshot("geometry");
}

// A toggle acts on the monitor as it is when the toggle runs: right after a DEVN in the same write
// it counts from the new first device, and a device of another letter than the one the monitor
// shows is not toggled at all (the reply stays "OK").
TEST(PelkanEndToEnd, AToggleCountsFromTheFirstDeviceShownWhenItRuns) {
    PelkanSession s(TestName(), kCom, {"--first", "X000"});
    ASSERT_TRUE(s.Press("START"));
    LetPelkanSample();

    s.Line().Send("DEVN X010\r\nBTRV X015\r\n");
    EXPECT_EQ(s.ReadReply(), "OK\r\n");
    EXPECT_EQ(s.ReadReply(), "OK\r\n");
    EXPECT_THAT(s.Standin("state"), HasSubstr("first=X010 "));
    EXPECT_EQ(s.Standin("get X015"), "ok 1");
    EXPECT_EQ(s.Standin("get X025"), "ok 0");
    s.Screenshot("after-burst");

    EXPECT_EQ(s.Command("DEVN X000"), "OK\r\n");
    LetPelkanSample();
    for (const char* other : {"BTRV Y003", "BTRV M003"}) {
        EXPECT_EQ(s.Command(other), "OK\r\n") << other;
        EXPECT_EQ(s.Standin("get X003"), "ok 0") << other;
    }
}

// The device just toggled reads as it is, and a second toggle of it puts it back.
TEST(PelkanEndToEnd, AToggledDeviceReadsItsStateAndTogglesBack) {
    PelkanSession s(TestName(), kCom, {"--first", "X000"});
    ASSERT_TRUE(s.Press("START"));
    LetPelkanSample();

    EXPECT_EQ(s.Command("BTRV X004"), "OK\r\n");
    ASSERT_EQ(s.Standin("get X004"), "ok 1");
    LetPelkanSample();
    EXPECT_EQ(s.Command("READ"), ReadReply(false, "X000", {0x0010}, {}));
    s.Screenshot("toggled");

    EXPECT_EQ(s.Command("BTRV X004"), "OK\r\n");
    EXPECT_EQ(s.Standin("get X004"), "ok 0");
    LetPelkanSample();
    EXPECT_EQ(s.Command("READ"), ReadReply(false, "X000", {}, {0x0010}));
}

// The application's window moves two columns left while no tick runs (STOP), and the first
// device is then stepped up with "+80": the change's clicks land on the grid where it is now, so
// no bit cell stays selected and all 160 devices of the new first device read ON.
TEST(PelkanEndToEnd, AFirstDeviceChangeAfterTheWindowMovedClicksWhereTheGridIsNow) {
    PelkanSession s(TestName(), kCom, {"--first", "X000"});
    ASSERT_EQ(s.Standin("fill X080 " + std::string(160, '1')), "ok");
    ASSERT_TRUE(s.Press("START"));
    LetPelkanSample();
    ASSERT_TRUE(s.Press("STOP"));
    LetPelkanSample();
    ASSERT_EQ(s.Standin("move -63 0"), "ok");
    ASSERT_TRUE(s.Press("+80"));
    const auto deadline = std::chrono::steady_clock::now() + 5s;
    while (s.Standin("state").find("first=X080 ") == std::string::npos &&
           std::chrono::steady_clock::now() < deadline)
        std::this_thread::sleep_for(100ms);
    EXPECT_THAT(s.Standin("state"), HasSubstr("first=X080 "));
    s.Line().ClearReceived();
    ASSERT_TRUE(s.Press("START"));
    std::string all;
    for (int i = 0; i < 10; ++i) all += "FFFF";
    const std::string reply = ReadUntilItStartsWith(s, "QRX080  " + all);
    EXPECT_THAT(reply, StartsWith("QRX080  " + all)) << reply;
    s.Screenshot("moved");
}

TEST(PelkanEndToEnd, AHundredReadsAreAnsweredInOrderAndGarbageDoesNotJamTheLine) {
    PelkanSession s(TestName(), kCom, {"--fx", "--first", "X000", "--on", "X001"});
    ASSERT_TRUE(s.Press("START"));
    LetPelkanSample();

    std::string all;
    for (int i = 0; i < 100; ++i) all += "READ\r\n";
    s.Line().Send(all);
    const std::string first = ReadReply(true, "X000", {0x0002}, {});
    const std::string steady = ReadReply(true, "X000", {0x0002}, {0x0002});
    for (int i = 0; i < 100; ++i) ASSERT_EQ(s.ReadReply(), i == 0 ? first : steady) << i;

    // 10 KB without a line end: one long line that is answered "??" once it ends, after which
    // the next command is answered as usual.
    std::string garbage;
    for (int i = 0; i < 10240; ++i) garbage += static_cast<char>('A' + i % 26);
    s.Line().Send(garbage);
    std::this_thread::sleep_for(300ms);
    EXPECT_EQ(s.Exchange("\r\n"), "??\r\n");
    EXPECT_EQ(s.Command("READ"), steady);
}

TEST(PelkanEndToEnd, StopClosesThePortAndStartOpensItAgain) {
    PelkanSession s(TestName(), kCom, {"--fx", "--first", "X000"});
    ASSERT_TRUE(s.Press("START"));
    LetPelkanSample();
    EXPECT_EQ(s.Command("CPU"), "FX\r\n");
    ASSERT_TRUE(s.Press("STOP"));
    EXPECT_EQ(s.Exchange("CPU\r\n", 1500ms), "");
    s.Line().ClearReceived();
    ASSERT_TRUE(s.Press("START"));
    LetPelkanSample();
    EXPECT_EQ(s.Command("CPU"), "FX\r\n");
}

TEST(PelkanEndToEnd, APortThatCannotBeOpenedIsReported) {
    PelkanSession s(TestName(), kCom, {"--fx"});
    // The port was there at start-up and is gone when START is pressed.
    unlink((e2e::Paths::Get().prefix + "/dosdevices/com" + std::to_string(kCom)).c_str());
    std::thread press([&] { s.Press("START"); });
    // The first line as it always was, then the reason.
    const std::string box =
        "ComPort Open Error\nCOM" + std::to_string(kCom) + " does not exist on this computer.";
    EXPECT_EQ(e2e::Winctl({"dismiss", box, "15000"}), 0);
    press.join();
    EXPECT_TRUE(s.PelkanRunning());
    EXPECT_TRUE(s.Press("STOP"));
}

TEST(PelkanEndToEnd, ALineThatVanishesIsReportedAndPelkanCanStartAgain) {
    PelkanSession s(TestName(), kCom, {"--fx"});
    ASSERT_TRUE(s.Press("START"));
    LetPelkanSample();
    EXPECT_EQ(s.Command("CPU"), "FX\r\n");
    s.Line().Hangup();
    EXPECT_EQ(e2e::Winctl({"dismiss", "Device read error", "15000"}), 0);
    EXPECT_NE(e2e::Winctl({"dismiss", "Device read error", "3000"}), 0)
        << "one vanished line is reported once";
    EXPECT_TRUE(s.PelkanRunning());
    ASSERT_TRUE(s.Press("STOP"));
    s.Line().Reset();
    ASSERT_TRUE(s.Press("START"));
    LetPelkanSample();
    EXPECT_EQ(s.Command("CPU"), "FX\r\n");
}

// Started from a shortcut with "--start" on the port chosen the time before, Pelkan answers with
// no button pressed; when the line then vanishes it opens no box (nobody is there), says in its
// window that the line is lost, and answers again once the line is back, with nobody pressing
// STOP and START.
TEST(PelkanEndToEnd, StartedByItselfItAnswersAndGetsAVanishedLineBackByItself) {
    PelkanSession s(TestName(), kCom, {"--first", "X000", "--on", "X001"});
    s.Restart({"--start"});
    const std::string first = ReadReply(false, "X000", {0x0002}, {});
    const std::string steady = ReadReply(false, "X000", {0x0002}, {0x0002});
    // The first reply may come from before the first sample: asked until the grid is in it.
    std::string reply;
    for (int i = 0; i < 20 && reply != first && reply != steady; ++i) {
        reply = s.Command("READ");
        if (reply != first && reply != steady) std::this_thread::sleep_for(500ms);
    }
    ASSERT_THAT(reply, AnyOf(first, steady)) << "no READ answered after --start";

    s.Line().Hangup();
    EXPECT_NE(e2e::Winctl({"dismiss", "Device read error", "3000"}), 0)
        << "a box waits for nobody";
    s.Screenshot("line-lost");
    EXPECT_TRUE(s.PelkanRunning());

    s.Line().Reset();
    // Tried again after 2, 6, 14, ... seconds: back within the first few attempts.
    reply.clear();
    const auto giveUp = std::chrono::steady_clock::now() + 40s;
    while (reply != steady && std::chrono::steady_clock::now() < giveUp) {
        s.Line().ClearReceived();
        reply = s.Exchange("READ\r\n", 1s);
    }
    EXPECT_EQ(reply, steady) << "no READ answered after the line came back";
    s.Screenshot("line-back");
}

// A remote party that pauses for longer than the packet's time-out is still answered.
TEST(PelkanEndToEnd, AReadAfterAThirtySecondPauseIsAnswered) {
    PelkanSession s(TestName(), kCom, {"--fx", "--first", "X000"});
    ASSERT_TRUE(s.Press("START"));
    LetPelkanSample();
    EXPECT_EQ(s.Command("CPU"), "FX\r\n");
    std::this_thread::sleep_for(30s);
    EXPECT_EQ(s.Command("CPU"), "FX\r\n");
}

// A monitor that stops taking messages for ten seconds: every READ meanwhile is answered from
// the last samples well within the stall, and once the monitor answers again it is sampled again.
TEST(PelkanEndToEnd, ReadsAreAnsweredWhileTheMonitorHangsAndItIsSampledAgainAfterwards) {
    PelkanSession s(TestName(), kCom, {"--first", "X000", "--on", "X001"});
    ASSERT_TRUE(s.Press("START"));
    LetPelkanSample();
    const std::string before = ReadReply(false, "X000", {0x0002}, {});
    const std::string steady = ReadReply(false, "X000", {0x0002}, {0x0002});
    ASSERT_EQ(s.Command("READ"), before);

    ASSERT_EQ(s.Standin("hang 10000"), "ok");
    const auto start = std::chrono::steady_clock::now();
    int answered = 0;
    std::chrono::milliseconds slowest{0};
    while (std::chrono::steady_clock::now() - start < 9s) {
        const auto sent = std::chrono::steady_clock::now();
        // A bound far below the ten-second stall: the bridge gives up on the monitor quickly.
        ASSERT_EQ(s.Exchange("READ\r\n", 2s), steady) << "READ " << answered << " of the hang";
        slowest = std::max(slowest, std::chrono::duration_cast<std::chrono::milliseconds>(
                                        std::chrono::steady_clock::now() - sent));
        ++answered;
        // Actions meanwhile give up on the hung monitor and are answered as quickly.
        if (answered == 3) {
            EXPECT_EQ(s.Exchange("DEVN X100\r\n", 2s), "OK\r\n");
        } else if (answered == 6) {
            EXPECT_EQ(s.Exchange("BTRV X001\r\n", 2s), "OK\r\n");
        }
        std::this_thread::sleep_for(250ms);
    }
    std::cout << answered << " READs answered during the hang, the slowest in " << slowest.count()
              << " ms\n";
    EXPECT_GE(answered, 10);
    EXPECT_TRUE(s.PelkanRunning());

    // The stand-in answers its control channel again once the hang is over; nothing typed,
    // clicked or pressed for it meanwhile arrives late.
    std::this_thread::sleep_for(1500ms);
    EXPECT_THAT(s.Standin("state"), HasSubstr("first=X000 "));
    EXPECT_EQ(s.Standin("get X001"), "ok 1");
    ASSERT_EQ(s.Standin("set X002 1"), "ok");
    LetPelkanSample();
    EXPECT_EQ(s.Command("READ"), ReadReply(false, "X000", {0x0006}, {0x0002}));
}

// The monitor rejects both the requested name and the recovery name (its letter with "000"):
// every rejection box is closed and the monitor ends on the device it showed before. With the
// box's title unknown to Pelkan the box is found as the monitor's own new dialog.
TEST(PelkanEndToEnd, ANameRejectedTwiceLeavesNoBoxOpenAndTheMonitorWhereItWas) {
    for (const char* title : {"Korvex Works", "入力エラー"}) {
        SCOPED_TRACE(title);
        PelkanSession s(TestName(), kCom, {"--first", "X010", "--reject-title", title});
        ASSERT_TRUE(s.Press("START"));
        LetPelkanSample();
        (void)s.Standin("events");

        EXPECT_EQ(s.Command("DEVN ZZZ"), "OK\r\n");
        const std::string events = s.Standin("events");
        EXPECT_THAT(events, HasSubstr("reject=ZZZ reject-closed"));
        EXPECT_THAT(events, HasSubstr("reject=Z000 reject-closed"));
        EXPECT_THAT(events, HasSubstr("enter=X010"));
        const std::string state = s.Standin("state");
        EXPECT_THAT(state, HasSubstr("reject-box=0"));
        EXPECT_THAT(state, HasSubstr("first=X010 "));
        s.Screenshot(std::string("after-") + (title[0] == 'K' ? "known" : "unknown") + "-title");
        // The bridge goes on as usual.
        LetPelkanSample();
        EXPECT_EQ(s.Command("CPU"), "QL\r\n");
    }
}

// A rejection under a title Pelkan does not know, of a name that could be a device: Pelkan cannot
// tell it from any other dialog of the application, so it presses nothing in it, says in its
// window that a dialog of the application waits, and goes on answering. The person closes it.
// The stand-in's foreground window, as its "state" line names it.
std::string StandinForeground(PelkanSession& s) {
    const std::string state = s.Standin("state");
    const size_t at = state.find("foreground=");
    if (at == std::string::npos) return {};
    const size_t start = at + 11;
    return state.substr(start, state.find(' ', start) - start);
}

// The READ reply's mode, device field and ten words, without the previous words after them.
std::string ReadWords(PelkanSession& s) { return s.Command("READ").substr(0, 48); }

// A window of another program over the lower five rows of the grid (a person's window, in front):
// it keeps the foreground for as long as it is there, READ follows the rows in view as they change
// and reports the covered rows as they were, and once the window has gone the covered rows are
// read again.
TEST(PelkanEndToEnd, AWindowOverPartOfTheGridKeepsTheForegroundAndCoveredRowsKeepTheirStates) {
    PelkanSession s(TestName(), kCom, {"--first", "X000", "--on", "X001,X050,X093"});
    ASSERT_TRUE(s.Press("START"));
    LetPelkanSample();
    ASSERT_EQ(ReadWords(s), "QRX000  0002" + std::string(16, '0') + "0001" +
                                std::string(12, '0') + "0008");

    // White, from the top of the sixth cell row (row 6 of 11 with the header) to the bottom.
    const int sixthRowTop = 6 * 372 / 11 + 1;
    e2e::WineProgram overlay(e2e::Paths::Get().winBuild + "/tools/winctl/winctl.exe",
                             {"overlay", "SPR32AU70_SpreadSheet", std::to_string(sixthRowTop),
                              "7000"},
                             false);
    bool inFront = false;
    for (int i = 0; i < 50 && !inFront; ++i) {
        inFront = StandinForeground(s) == "WinctlOverlay";
        if (!inFront) std::this_thread::sleep_for(100ms);
    }
    ASSERT_TRUE(inFront);

    // Row 0 in view gains X002; under the window X050 goes OFF and X051 ON.
    ASSERT_EQ(s.Standin("set X002 1"), "ok");
    ASSERT_EQ(s.Standin("set X050 0"), "ok");
    ASSERT_EQ(s.Standin("set X051 1"), "ok");
    for (int second = 0; second < 4; ++second) {
        LetPelkanSample();
        EXPECT_EQ(ReadWords(s), "QRX000  0006" + std::string(16, '0') + "0001" +
                                    std::string(12, '0') + "0008")
            << second;
        EXPECT_EQ(StandinForeground(s), "WinctlOverlay") << second;
    }
    s.Screenshot("covered");

    ASSERT_EQ(overlay.Wait(std::chrono::seconds(10)), 0);
    LetPelkanSample();
    EXPECT_EQ(ReadWords(s), "QRX000  0006" + std::string(16, '0') + "0002" +
                                std::string(12, '0') + "0008");
}

TEST(PelkanEndToEnd, ADialogPelkanCannotTellItCausedIsLeftForThePerson) {
    PelkanSession s(TestName(), kCom, {"--first", "X010", "--reject-title", "入力エラー"});
    ASSERT_TRUE(s.Press("START"));
    LetPelkanSample();
    (void)s.Standin("events");

    EXPECT_EQ(s.Command("DEVN Q100"), "OK\r\n");
    const std::string events = s.Standin("events");
    EXPECT_THAT(events, HasSubstr("reject=Q100"));
    EXPECT_THAT(events, testing::Not(HasSubstr("reject-closed")));
    EXPECT_THAT(s.Standin("state"), HasSubstr("reject-box=1"));
    EXPECT_EQ(s.Command("CPU"), "QL\r\n");
    s.Screenshot("dialog-waits");

    EXPECT_EQ(e2e::Winctl({"dismiss", "指定されたデバイスは正しくありません。", "5000"}), 0);
    LetPelkanSample();
    EXPECT_THAT(s.Standin("state"), HasSubstr("reject-box=0"));
    EXPECT_EQ(s.Command("CPU"), "QL\r\n");
}

// STAT as the remote party reads it: the grid read while the monitor is there; once the monitor
// is closed, "monitor not found" with the age of the last reading, which grows from one STAT to
// the next while READ goes on answering with the states of that reading.
TEST(PelkanEndToEnd, StatSaysTheGridIsReadThenThatTheMonitorIsGoneAndSinceWhen) {
    PelkanSession s(TestName(), kCom, {"--first", "X000", "--on", "X001"});
    ASSERT_TRUE(s.Press("START"));
    LetPelkanSample();

    const std::string fresh = s.Command("STAT");
    std::optional<peer::StatReply> stat = peer::ParseStatReply(fresh);
    ASSERT_TRUE(stat) << fresh;
    EXPECT_EQ(stat->state, 'R') << fresh;
    EXPECT_LT(stat->ageTenths, peer::kStatAgeHeld) << fresh;
    EXPECT_EQ(fresh.substr(8), "00000\r\n");  // no stale samples, not elevated, not locked
    s.Screenshot("fresh");

    ASSERT_EQ(s.Standin("quit"), "ok");
    // The stand-in's windows go as it ends; a bounded wait for the ticks to miss them.
    for (int i = 0; i < 40 && stat && stat->state != 'M'; ++i) {
        std::this_thread::sleep_for(250ms);
        stat = peer::ParseStatReply(s.Command("STAT"));
    }
    ASSERT_TRUE(stat);
    ASSERT_EQ(stat->state, 'M');
    std::this_thread::sleep_for(1200ms);
    const std::string gone = s.Command("STAT");
    const std::optional<peer::StatReply> later = peer::ParseStatReply(gone);
    ASSERT_TRUE(later) << gone;
    EXPECT_EQ(later->state, 'M') << gone;
    EXPECT_GT(later->ageTenths, stat->ageTenths) << gone;
    EXPECT_LT(later->ageTenths, peer::kStatAgeHeld) << gone;
    EXPECT_EQ(s.Command("READ"), ReadReply(false, "X000", {0x0002}, {}));
    s.Screenshot("monitor-gone");
}

// The record a person reads afterwards: each command and its reply, with the run around them,
// one line each with its time to the millisecond.
TEST(PelkanEndToEnd, TheRecordHoldsTheSessionsCommandsAndReplies) {
    PelkanSession s(TestName(), kCom, {"--fx", "--first", "X000", "--on", "X000,X007"});
    ASSERT_TRUE(s.Press("START"));
    LetPelkanSample();
    EXPECT_EQ(s.Command("CPU"), "FX\r\n");
    const std::string read = s.Command("READ");
    ASSERT_EQ(read, ReadReply(true, "X000", {0x0081}, {}));
    EXPECT_EQ(s.Command("HELLO"), "??\r\n");
    ASSERT_TRUE(s.Press("STOP"));
    s.ClosePelkan();

    std::ifstream file(s.Dir() + "/pelkan.log", std::ios::binary);
    std::stringstream text;
    text << file.rdbuf();
    const std::string all = text.str();
    std::vector<std::string> events;
    std::string lastStamp;
    for (size_t from = 0, end; from < all.size(); from = end + 2) {
        end = all.find("\r\n", from);
        ASSERT_NE(end, std::string::npos) << "the last line has no end: " << all.substr(from);
        const std::string line = all.substr(from, end - from);
        ASSERT_TRUE(StartsWithRecordStamp(line)) << line;
        const std::string stamp = line.substr(0, kRecordStampLength);
        EXPECT_GE(stamp, lastStamp) << "out of order: " << line;
        lastStamp = stamp;
        events.push_back(line.substr(kRecordStampLength));
    }
    EXPECT_THAT(events, testing::ElementsAre("start COM8", "port-opened COM8", "command CPU",
                                             "reply FX", "command READ",
                                             "reply " + read.substr(0, read.size() - 2),
                                             "command HELLO", "reply ??", "stop"))
        << all;
}

// A viewer holds the older record file open without sharing delete, as a log viewer may: the
// rename that would start a new file fails, and the record keeps within its bound by emptying
// pelkan.log, which begins by saying so; pelkan.old.log is left as the viewer found it.
TEST(PelkanEndToEnd, TheRecordKeepsItsBoundWhileAViewerHoldsTheOlderFile) {
    PelkanSession s(TestName(), kCom, {"--first", "X000"}, "[Log]\r\nMaxKB=4\r\n");
    std::ofstream(s.Dir() + "/pelkan.old.log", std::ios::binary) << "kept from before\r\n";
    e2e::WineProgram viewer(e2e::Paths::Get().winBuild + "/tools/winctl/winctl.exe",
                            {"hold", e2e::WindowsPath(s.Dir() + "/pelkan.old.log"), "300000"},
                            true);
    std::string held;
    ASSERT_TRUE(viewer.ReadLine(held, 20s));
    ASSERT_EQ(held, "held");
    ASSERT_TRUE(s.Press("START"));
    // A READ's two lines take about 150 bytes: 80 of them fill the 4 KiB bound three times.
    for (int i = 0; i < 80; ++i) ASSERT_FALSE(s.Command("READ").empty()) << i;
    ASSERT_TRUE(s.Press("STOP"));
    s.ClosePelkan();
    viewer.Kill();

    std::ifstream file(s.Dir() + "/pelkan.log", std::ios::binary);
    std::stringstream text;
    text << file.rdbuf();
    const std::string all = text.str();
    EXPECT_LE(all.size(), 4096u);
    EXPECT_THAT(all.substr(0, all.find("\r\n")),
                HasSubstr(" failure The older record file cannot be replaced: the record starts "
                          "again, the lines before are lost ("));
    EXPECT_THAT(all, HasSubstr(" stop\r\n"));
    std::ifstream older(s.Dir() + "/pelkan.old.log", std::ios::binary);
    std::stringstream olderText;
    olderText << older.rdbuf();
    EXPECT_EQ(olderText.str(), "kept from before\r\n");
}

}  // namespace
