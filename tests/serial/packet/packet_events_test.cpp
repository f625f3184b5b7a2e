// Arming checks, time-outs, events and re-entry, handler exceptions, the port's open and close,
// the dispatch log, the waits and the manager's deferred free.
#include <optional>
#include <stdexcept>
#include <thread>

#include "serial/errors/sio_exception.h"
#include "tests/serial/packet/packet_fixture.h"
#include "serial/errors/result_codes.h"

using Events = PacketFixture;

// Each case leaves exactly one arming check failing, or puts a cheaper check in front of a later
// one, so the error code shows the order of the checks. Case two (scString, empty start,
// ecPacketSize, size 0) gives -5501, not -5505, so the start string is checked before the size.
// Case four ("AB", size 0) gives -5502, so the size-versus-start check comes before the zero-size
// check.
TEST_F(Events, ArmingChecksReportTheFirstFailureAndLeaveThePacketOff) {
    using E = TPacketEndCond;
    // One arming attempt: the start and end settings, the packet size, and the EInvalidProperty
    // code and message that SetEnabled(true) must raise.
    struct Case {
        TPacketStartCond start;
        std::string startString;
        TPacketEndSet end;
        std::string endString;
        int32_t size;
        int32_t code;
        const char* message;
    } cases[] = {
        {TPacketStartCond::scString, "", {}, "", 0, -5501, "Start string is empty"},
        {TPacketStartCond::scString, "", {E::ecPacketSize}, "", 0, -5501, "Start string is empty"},
        {TPacketStartCond::scString,
         "ABC",
         {E::ecPacketSize},
         "",
         2,
         -5502,
         "Packet size cannot be smaller than start string"},
        {TPacketStartCond::scString,
         "AB",
         {E::ecPacketSize},
         "",
         0,
         -5502,
         "Packet size cannot be smaller than start string"},
        {TPacketStartCond::scAnyData,
         "",
         {},
         "",
         0,
         -5503,
         "CharCount packets must have an end-condition"},
        {TPacketStartCond::scAnyData, "", {E::ecString}, "", 0, -5504, "End string is empty"},
        {TPacketStartCond::scAnyData,
         "",
         {E::ecString, E::ecPacketSize},
         "",
         0,
         -5504,
         "End string is empty"},
        {TPacketStartCond::scAnyData,
         "",
         {E::ecPacketSize},
         "",
         0,
         -5505,
         "Packet size cannot be zero"},
        // A lone escape character compiles to nothing: as empty as an empty string.
        {TPacketStartCond::scString, "\\", {}, "", 0, -5501, "Start string is empty"},
        {TPacketStartCond::scAnyData, "", {E::ecString}, "\\", 0, -5504, "End string is empty"},
    };
    // Restart() gives each case a fresh fixture, so a packet left over from an earlier case cannot
    // hold the capture or add handlers.
    for (const Case& c : cases) {
        // The expected code labels each failure, so a broken case can be found in the output.
        SCOPED_TRACE(c.code);
        Restart();
        TSioDataPacket& p = AddPacket();
        p.SetStartCond(c.start);
        p.SetStartString(c.startString);
        p.SetEndCond(c.end);
        p.SetEndString(c.endString);
        // SetPacketSize comes last; no setter raises, and every check waits for the SetEnabled
        // call below.
        p.SetPacketSize(c.size);
        try {
            p.SetEnabled(true);
            // Reached only when SetEnabled returns normally, which every case treats as a failure.
            ADD_FAILURE() << "no exception";
        } catch (const EInvalidProperty& e) {
            EXPECT_EQ(e.ErrorCode(), c.code);
            EXPECT_STREQ(e.what(), c.message);
        }
        // A failed arming must roll back both the Enabled flag and the mode, not just one of them.
        EXPECT_FALSE(p.Enabled());
        EXPECT_EQ(p.PacketMode(), TPacketMode::dpIdle);
        // It holds no capture: a line packet added now collects.
        TSioDataPacket& line = LinePacket("Line");
        // A line packet armed after the failure gets dpCollecting and the capture timer, which
        // shows the rejected packet holds no claim on the input.
        EXPECT_EQ(line.PacketMode(), TPacketMode::dpCollecting);
        EXPECT_TRUE(Link.ActiveTimers.count(CaptureTimer));
    }
}

// While the port is closed, enabling only records the wish: the packet stays idle and nothing
// registers with the dispatcher.
TEST_F(Events, EnablingWhileThePortIsClosedArmsWhenItOpens) {
    Link.Changed(TPacketPortEvent::Closed);
    TSioDataPacket& p = LinePacket();
    EXPECT_TRUE(p.Enabled());
    EXPECT_EQ(p.PacketMode(), TPacketMode::dpIdle);
    EXPECT_TRUE(Link.Handlers.empty());

    TSioDataPacket& bad = AddPacket("Bad");
    // An invalid packet does not raise here, because its checks are deferred to the open; it is
    // disabled again so that the open below does not raise.
    EXPECT_NO_THROW(bad.SetEnabled(true)) << "the checks run when the port opens";
    bad.SetEnabled(false);

    Link.Changed(TPacketPortEvent::Opened);
    // The open registers one dispatcher handler for the manager, however many packets it serves.
    EXPECT_EQ(Link.Handlers.size(), 1u);
    EXPECT_EQ(p.PacketMode(), TPacketMode::dpCollecting);
    Feed("CPU\r\n");
    EXPECT_EQ(Got, std::vector<std::string>{"CPU\r\n"});
}

// The partial "REA" must not survive the close. Because the first line after reopening arrives as
// "D\r\n" and not "READ\r\n", the buffer was dropped, not kept.
TEST_F(Events, PortCloseIdlesPacketsAndDropsTheBufferReopenArmsThem) {
    TSioDataPacket& p = LinePacket();
    Feed("REA");
    Link.Changed(TPacketPortEvent::Closed);
    EXPECT_TRUE(p.Enabled()) << "keeps Enabled while the port is closed";
    EXPECT_EQ(p.PacketMode(), TPacketMode::dpIdle);
    EXPECT_TRUE(Link.Handlers.empty());
    // A capacity of zero shows the buffer was freed, not merely emptied.
    EXPECT_EQ(Manager->BufferCapacity(), 0);
    Link.Changed(TPacketPortEvent::Opened);
    Feed("D\r\nCPU\r\n");
    EXPECT_EQ(Got, (std::vector<std::string>{"D\r\n", "CPU\r\n"}));
}

TEST_F(Events, TimeOutReportsTheCollectedBytesDiscardsThemAndStaysDisabled) {
    TSioDataPacket& p = LinePacket();
    // The capture timer is started with 500, the packet's time-out, when the packet is armed,
    // before any byte arrives.
    EXPECT_EQ(Link.ActiveTimers[CaptureTimer], 500) << "runs from the arming";
    Feed("PAR");
    FireTimer(CaptureTimer);
    // The time-out event reports the three bytes collected so far.
    EXPECT_EQ(Timeouts, std::vector<std::string>{"PAR"});
    EXPECT_FALSE(p.Enabled());
    // With the default flush-on-time-out, the collected bytes are discarded together with the
    // report.
    EXPECT_EQ(Manager->BufferedBytes(), 0);
    EXPECT_FALSE(Link.ActiveTimers.count(CaptureTimer));
    Feed("T\r\nCPU\r\n");
    // The disabled packet does not claim the bytes, and the manager does not keep them in its
    // buffer.
    EXPECT_TRUE(Got.empty()) << "input after a time-out is read and dropped";
    EXPECT_EQ(Manager->BufferedBytes(), 0);

    p.SetEnabled(true);
    Feed("READ\r\n");
    EXPECT_EQ(Got, std::vector<std::string>{"READ\r\n"});
    // AutoEnable re-arms the packet after a delivery, and that starts the capture timer again from
    // 500.
    EXPECT_EQ(Link.ActiveTimers[CaptureTimer], 500) << "each delivery re-arms and restarts it";
    FireTimer(CaptureTimer);
    // The delivery emptied the buffer, so a time-out that fires next reports an empty string.
    EXPECT_EQ(Timeouts.back(), "") << "nothing collected since the last line";
}

TEST_F(Events, TimeOutWithoutFlushKeepsTheBytesForTheHandler) {
    TSioDataPacket& p = LinePacket();
    // When flushing is turned off, the time-out still disables the packet, but the three bytes of
    // "PAR" stay buffered for the handler to read.
    p.SetFlushOnTimeout(false);
    Feed("PAR");
    FireTimer(CaptureTimer);
    EXPECT_EQ(Timeouts, std::vector<std::string>{"PAR"});
    EXPECT_EQ(Manager->BufferedBytes(), 3);
}

TEST_F(Events, EnableTimeoutRunsFromArmingWhateverThePacketDoes) {
    TSioDataPacket& p = AddPacket();
    p.SetStartString("GO");
    p.SetEnableTimeout(100);
    p.SetEnabled(true);
    const uint32_t enableTimer = 16;  // the one after the manager's capture timer
    EXPECT_EQ(Link.ActiveTimers[enableTimer], 100);
    // "xG" holds only part of the start string "GO", so the packet has matched nothing when its
    // enable timer fires.
    Feed("xG");
    FireTimer(enableTimer);
    EXPECT_EQ(Timeouts.size(), 1u);
    EXPECT_FALSE(p.Enabled());
    // Ending the packet removes its own enable trigger and nothing else.
    EXPECT_EQ(Link.RemovedTriggers, std::vector<uint32_t>{enableTimer});
}

TEST_F(Events, ArmingRequestedDuringAnEventHappensOnceAtItsEnd) {
    TSioDataPacket& line = LinePacket();
    TSioDataPacket& other = AddPacket("Other");
    other.SetStartString("X");
    // The starting value differs from the expected dpIdle, so the check below fails if the handler
    // never stores a mode.
    TPacketMode seenDuring = TPacketMode::dpCollecting;
    bool enabledDuring = false;
    line.SetOnStringPacket([&](TComponent*, const std::string& Data) {
        Got.push_back(Data);
        // The second delivery also reaches this handler; the early return stops it from enabling
        // again and rewriting the end string.
        if (Got.size() > 1) return;
        other.SetEnabled(true);
        seenDuring = other.PacketMode();
        enabledDuring = other.Enabled();
        line.SetEndString("\n");  // takes effect when AutoEnable re-arms it at the end
    });
    Feed("A\r\nB\nX");
    EXPECT_TRUE(enabledDuring);
    // Inside the event, Enabled turns true at once, but the arming itself waits until the event
    // ends.
    EXPECT_EQ(seenDuring, TPacketMode::dpIdle) << "deferred while the event runs";
    // "B\n" is delivered as a line, so the new end string took effect when the packet was re-armed
    // after "A\r\n".
    EXPECT_EQ(Got, (std::vector<std::string>{"A\r\n", "B\n"}));
    // "Other" is armed once, after the event, and is left waiting for its start string.
    EXPECT_EQ(other.PacketMode(), TPacketMode::dpWaitStart);
}

TEST_F(Events, HandlerExceptionsAreShownAndMatchingGoesOn) {
    TSioDataPacket& p = LinePacket();
    int packets = 0;
    p.SetOnPacket([&](TComponent*, const uint8_t*, int32_t) {
        // Only the first delivery throws, so the test shows one bad line does not stop the next.
        if (++packets == 1) throw std::runtime_error("bad line");
    });
    Feed("ONE\r\nTWO\r\n");
    // The exception reaches the fixture's exception display by its message, not to the caller of
    // Feed.
    EXPECT_EQ(Shown, std::vector<std::string>{"bad line"});
    // When OnPacket raises, OnStringPacket is skipped for that packet only.
    EXPECT_EQ(Got, std::vector<std::string>{"TWO\r\n"}) << "OnStringPacket skipped after a raise";
    EXPECT_TRUE(p.Enabled());

    p.SetOnTimeout([](TComponent*) { throw std::runtime_error("late"); });
    FireTimer(CaptureTimer);
    EXPECT_EQ(Shown.back(), "late");
    // A throwing time-out handler is still shown, and the packet still ends up disabled as after
    // any time-out.
    EXPECT_FALSE(p.Enabled());
}

TEST_F(Events, EventsRunThroughSyncWhenAsked) {
    // With a dispatcher thread present, each event is handed to the main thread through Sync.
    Link.HasDispatcherThread = true;
    TSioDataPacket& p = LinePacket();
    Feed("A\r\n");
    FireTimer(CaptureTimer);
    EXPECT_EQ(Link.SyncCalls, 2) << "one delivery, one time-out";
    p.SetSyncEvents(false);
    p.SetEnabled(true);
    Feed("B\r\n");
    // With SyncEvents off, the delivery of "B\r\n" runs without Sync, so the count stays at 2.
    EXPECT_EQ(Link.SyncCalls, 2);
    EXPECT_EQ(Got, (std::vector<std::string>{"A\r\n", "B\r\n"}));
}

TEST_F(Events, DispatchLogEntries) {
    Link.LoggingOn = true;
    TSioDataPacket& p = LinePacket("Pk");
    using S = TDispatchSubType;
    // Drains the dispatch log into (subtype, text) pairs, so each check below sees only the
    // entries since the last one.
    auto entries = [&] {
        std::vector<std::pair<S, std::string>> out;
        for (const auto& e : Link.Log) out.emplace_back(e.SubType, e.Bytes);
        Link.Log.clear();
        return out;
    };
    const std::vector<std::pair<S, std::string>> arming = {
        {S::dstEnable, "Packet:Pk"}, {S::dstCollecting, "Packet:Pk"}, {S::dstEndStr, "\r\n"}};
    EXPECT_EQ(entries(), arming);

    Feed("CPU\r\n");
    std::vector<std::pair<S, std::string>> delivery = {{S::dstIdle, "Packet:Pk"},
                                                       {S::dstDisable, "Packet:Pk"},
                                                       {S::dstStringPacket, "Packet:Pk"},
                                                       {S::dstStringPacket, "CPU\r\n"}};
    // After a delivery, the packet is idled and disabled, and both its name and its data are
    // logged. AutoEnable then re-arms it, which repeats the arming entries.
    delivery.insert(delivery.end(), arming.begin(), arming.end());
    EXPECT_EQ(entries(), delivery);

    FireTimer(CaptureTimer);
    const std::vector<std::pair<S, std::string>> timeout = {{S::dstIdle, "Packet:Pk"},
                                                            {S::dstDisable, "Packet:Pk"},
                                                            {S::dstPacketTimeout, "Packet:Pk"}};
    EXPECT_EQ(entries(), timeout);

    Link.LoggingOn = false;
    p.SetEnabled(true);
    // With logging off, arming adds nothing to the log.
    EXPECT_TRUE(Link.Log.empty());
}

TEST_F(Events, TheLastPacketLeavingFreesTheManagerLaterOnTheMainThread) {
    const size_t before = PacketManagers().Count();
    LinePacket();
    // Clearing the fixture's list frees the last packet on the manager.
    Packets.clear();
    EXPECT_TRUE(Link.Handlers.empty()) << "withdrawn from the dispatcher at once";
    // The manager is freed by a posted message, so the count does not drop until the main thread
    // handles that message.
    EXPECT_EQ(PacketManagers().Count(), before) << "still listed until the message is handled";
    EXPECT_EQ(PacketManagers().GetPortManager(nullptr), nullptr);
    // Handling the posted message frees the manager and makes it stop watching the port.
    PumpAll();
    EXPECT_EQ(PacketManagers().Count(), before - 1);
    EXPECT_FALSE(Link.Watching) << "no longer a user of the port";
}

TEST_F(Events, KeepAliveKeepsAnEmptyManager) {
    const size_t before = PacketManagers().Count();
    Manager->SetKeepAlive(true);
    LinePacket();
    Packets.clear();
    PumpAll();
    EXPECT_EQ(PacketManagers().Count(), before);
    EXPECT_TRUE(Link.Watching);
    // Takes the kept manager out of the list and frees it, so later tests start with the count
    // they expect.
    PacketManagers().Remove(Manager).reset();
}

TEST_F(Events, APacketFreedByItsOwnHandlerIsForgottenSafely) {
    const size_t before = PacketManagers().Count();
    TSioDataPacket& p = LinePacket();
    TSioDataPacket& other = LinePacket("Other");
    p.SetOnStringPacket([&](TComponent*, const std::string& Data) {
        Got.push_back(Data);
        // Freeing the last packet from inside its own event must not free the manager in the
        // middle of the dispatch.
        Packets.clear();  // frees both packets, the last of the manager
        EXPECT_EQ(PacketManagers().Count(), before);
    });
    (void)other;
    Feed("A\r\nB\r\n");
    // "B\r\n" was already fed when the packets went, but no freed packet sees it.
    EXPECT_EQ(Got, std::vector<std::string>{"A\r\n"});
    EXPECT_TRUE(Link.Handlers.empty());
    // The manager also survives the end of the dispatch, until the posted message is pumped.
    EXPECT_EQ(PacketManagers().Count(), before);
    PumpAll();
    EXPECT_EQ(PacketManagers().Count(), before - 1);
}

TEST_F(Events, WaitForStringReturnsTheNextPacketOrFalseAfterATimeOut) {
    TSioDataPacket& p = AddPacket();
    p.SetStartCond(TPacketStartCond::scAnyData);
    p.SetEndCond({TPacketEndCond::ecString});
    p.SetEndString("\r\n");

    // The remote end answers once the wait has armed the packet.
    auto whenArmed = [&p] {
        while (!p.Enabled()) std::this_thread::yield();
    };
    // Waits until WaitForString has enabled the packet before feeding, so the line cannot arrive
    // before the wait has armed it.
    std::thread line([&] {
        whenArmed();
        Feed("READ\r\nCPU\r\n");
    });
    std::string data;
    // Blocks the test thread until one packet arrives; the second line fed after it does not
    // change the result.
    const bool got = p.WaitForString(data);
    line.join();
    EXPECT_TRUE(got);
    EXPECT_EQ(data, "READ\r\n");
    // The wait turns AutoEnable off, so no further packet is taken after the first.
    EXPECT_FALSE(p.AutoEnable());
    EXPECT_FALSE(p.Enabled()) << "a wait takes one packet";

    std::thread silence([&] {
        whenArmed();
        // Calls the dispatcher handler directly with the capture timer's trigger, which looks like
        // silence until the time-out.
        Manager->DispatcherEventHandler(TriggerTimerMsg, CaptureTimer, 0);
    });
    const uint8_t* bytes = nullptr;
    int32_t size = -1;
    // The time-out makes the wait return false; the output values are not checked.
    EXPECT_FALSE(p.WaitForPacket(bytes, size));
    silence.join();
}

TEST_F(Events, EnablingWhileLoadingWaitsForLoaded) {
    TSioDataPacket& p = AddPacket();
    // Between BeginLoading and Loaded, enabling is recorded but the packet is not armed.
    p.BeginLoading();
    p.SetStartCond(TPacketStartCond::scAnyData);
    p.SetEndCond({TPacketEndCond::ecString});
    p.SetEndString("\r\n");
    p.SetEnabled(true);
    EXPECT_TRUE(p.Enabled());
    EXPECT_EQ(p.PacketMode(), TPacketMode::dpIdle) << "a stored form is still being read";
    p.Loaded();
    EXPECT_EQ(p.PacketMode(), TPacketMode::dpCollecting);
    Feed("CPU\r\n");
    EXPECT_EQ(Got, std::vector<std::string>{"CPU\r\n"});
}

TEST_F(Events, AFailureAsTheEventBeginsStillEndsItAndLaterLinesArrive) {
    LinePacket();
    // Stopping the capture timer fails (the dispatcher no longer knows its handle): the delivery
    // is abandoned and shown, but the event must end, or every later line is parked.
    Link.StopTimerResult = -5003;
    // The failed timer stop happens as the delivery begins.
    Feed("A\r\n");
    // The failure code is shown by its message through the exception display.
    EXPECT_EQ(Shown, std::vector<std::string>{"Bad trigger handle"});
    EXPECT_FALSE(Manager->InEvent());
    Link.StopTimerResult = 0;
    Feed("B\r\n");
    ASSERT_FALSE(Got.empty());
    EXPECT_EQ(Got.back(), "B\r\n");
    // The later line is delivered and leaves nothing in the buffer, so the failed event released
    // what it held.
    EXPECT_EQ(Manager->BufferedBytes(), 0) << "nothing is left to grow";

    // The same on the time-out path.
    Link.StopTimerResult = -5003;
    Feed("C");
    // The failed stop now hits the time-out path, and it must end the event in the same way.
    FireTimer(CaptureTimer);
    EXPECT_FALSE(Manager->InEvent());
    Link.StopTimerResult = 0;
}

TEST_F(Events, OutsideItsEventsAPacketHasNoCollectedData) {
    TSioDataPacket& p = LinePacket();
    // Seeds both outputs with stale values, so the getters must overwrite them. A null pointer
    // always goes with size 0, and size 0 adds no note to the text.
    auto collected = [&p] {
        std::string text = "stale";
        p.GetCollectedString(text);
        const uint8_t* data = reinterpret_cast<const uint8_t*>("x");
        int32_t size = -1;
        p.GetCollectedData(data, size);
        EXPECT_EQ(data == nullptr, size == 0) << text;
        return size == 0 ? text : text + " (" + std::to_string(size) + " bytes in place)";
    };
    EXPECT_EQ(collected(), "") << "before any event";
    std::string during;
    p.SetOnStringPacket([&](TComponent*, const std::string&) { during = collected(); });
    p.SetOnTimeout([&](TComponent*) { during = collected(); });
    Feed("CPU\r\n");
    // During the event, the five bytes of "CPU\r\n" are reachable in place through
    // GetCollectedData.
    EXPECT_EQ(during, "CPU\r\n (5 bytes in place)");
    // The manager's buffer the bytes lay in has been released since.
    EXPECT_EQ(collected(), "") << "after a delivery";
    Feed("RE");
    FireTimer(CaptureTimer);
    // A time-out handler also sees the two collected bytes "RE".
    EXPECT_EQ(during, "RE (2 bytes in place)");
    EXPECT_EQ(collected(), "") << "after a time-out";
}

TEST_F(Events, AWaitThatCanNeverEndRaisesAtOnce) {
    // Each wait runs on a thread of its own that finds a quit message first: a wait without the
    // checks would end there, quietly, with false (and without it, it would never end).
    auto errorOf = [](const std::function<bool()>& wait) {
        // Stays empty when the wait returns or throws anything other than ESioException, so an
        // empty result means the wait did not raise.
        std::optional<int32_t> code;
        std::thread t([&] {
            // Posts the quit before waiting, so the wait's message loop finds it at once.
            platform::PostQuit(0);
            try {
                wait();
            } catch (const ESioException& e) {
                code = e.ErrorCode();
            }
        });
        t.join();
        return code;
    };
    std::string data;

    // With no owner and no port, the wait raises -1005 before it pumps anything.
    TSioDataPacket loose(nullptr);  // bound to no port
    loose.SetStartCond(TPacketStartCond::scAnyData);
    loose.SetEndCond({TPacketEndCond::ecString});
    loose.SetEndString("\r\n");
    EXPECT_EQ(errorOf([&] { return loose.WaitForString(data); }), -1005) << "unbound";

    TSioDataPacket& p = LinePacket();
    Link.Changed(TPacketPortEvent::Closed);
    // A closed port raises the not-open code.
    EXPECT_EQ(errorOf([&] { return p.WaitForString(data); }), ecCommNotOpen) << "port closed";
    Link.Changed(TPacketPortEvent::Opened);

    // Inside an event no delivery can come until the event has returned.
    std::optional<int32_t> inEvent;
    p.SetOnStringPacket([&](TComponent*, const std::string&) {
        // Runs the wait from inside the packet's own delivery, which must raise -1002.
        inEvent = errorOf([&] { return p.WaitForString(data); });
    });
    p.SetEnabled(true);
    Feed("CPU\r\n");
    EXPECT_EQ(inEvent, -1002) << "inside an event";
}

TEST_F(Events, EnableTimeoutOfAPacketHeldWhileAnotherCollects) {
    TSioDataPacket& first = LinePacket("First");
    TSioDataPacket& held = AddPacket("Held");
    held.SetStartCond(TPacketStartCond::scAnyData);
    held.SetEndCond({TPacketEndCond::ecString});
    held.SetEndString("\n");
    held.SetEnableTimeout(40);
    held.SetEnabled(true);
    // The held packet is enabled but stays idle while the line packet has the capture.
    EXPECT_EQ(held.PacketMode(), TPacketMode::dpIdle) << "held while the first collects";
    const uint32_t enableTimer = 16;
    EXPECT_EQ(Link.ActiveTimers[enableTimer], 40) << "runs from arming, held or not";
    // A held packet is not matching anything: its enable time-out does not end it.
    FireTimer(enableTimer);
    // Firing the enable timer of a held packet neither reports a time-out nor disables it.
    EXPECT_TRUE(Timeouts.empty());
    EXPECT_TRUE(held.Enabled());
    // Once the first lets go, the held one collects the next bytes.
    first.SetEnabled(false);
    Feed("AB\n");
    EXPECT_EQ(Got, std::vector<std::string>{"AB\n"});
    // The delivery comes from the held packet, not from the disabled first one.
    EXPECT_EQ(Senders.back(), &held);
}

TEST_F(Events, APacketThatLeavesBeforeItsSynchronisedEventRunsIsNotCalled) {
    // Between the manager's unlock and the main thread taking the call, the main thread may free
    // the packet (the last one: the manager lets go of the port too).
    Link.HasDispatcherThread = true;
    TSioDataPacket& p = LinePacket();
    p.SetOnStringPacket([&](TComponent* Sender, const std::string& Data) {
        std::string collected;
        static_cast<TSioDataPacket*>(Sender)->GetCollectedString(collected);
        Got.push_back(Data + collected);
    });
    // Frees the packet, the last one on the manager, in the gap before the synchronised call.
    Link.BeforeSync = [&] { Packets.clear(); };
    Feed("CPU\r\n");
    // Sync is still entered once, but the call inside it must find that the packet has gone.
    EXPECT_EQ(Link.SyncCalls, 1);
    EXPECT_TRUE(Got.empty()) << "the freed packet's event ran";
    // The manager drops out of the dispatcher as soon as its last packet goes.
    EXPECT_TRUE(Link.Handlers.empty());
}
