// The port's event side: trigger messages through the hidden window and their order, handler
// flags, the deferred close and a reopen requested meanwhile, and users told newest first.
#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <utility>
#include <vector>

#include "port_fixture.h"
#include "serial/dispatch/notify.h"
#include "serial/errors/sio_exception.h"
#include "serial/packet/data_packet.h"
#include "tests/support/pump_until.h"

namespace {

// Events: a fixture whose tests pin the order and content of trigger events and user notifications
// by comparing the shared log, or the fixture's shown list, against exact expected lists.
class Events : public PortTest {
  protected:
    // SetUp in the base fixture opens the port under this number.
    uint16_t Number() const override { return 21; }
    // Installs all five trigger handlers, each appending one entry in a fixed text form that the
    // tests match exactly or by prefix. The tests call it before opening the port.
    void Record() {
        // The generic handler logs message, handle and data word. For example, three bytes waiting
        // give "Trigger <TriggerAvailMsg> 3 3", as checked in the data-available test.
        port->SetOnTrigger([this](TSioCustomComPort* cp, uint16_t msg, uint16_t h, uint16_t data) {
            EXPECT_EQ(cp, port.get());
            log.push_back("Trigger " + std::to_string(msg) + " " + std::to_string(h) + " " +
                          std::to_string(data));
        });
        port->SetOnTriggerAvail([this](TSioCustomComPort*, uint16_t n) {
            log.push_back("Avail " + std::to_string(n));
        });
        port->SetOnTriggerData(
            [this](TSioCustomComPort*, uint16_t h) { log.push_back("Data " + std::to_string(h)); });
        port->SetOnTriggerStatus([this](TSioCustomComPort*, uint16_t h) {
            log.push_back("Status " + std::to_string(h));
        });
        // Appends " break" only when the flag is set, so tests can check for the break without
        // pinning the error number.
        port->SetOnTriggerLineError([this](TSioCustomComPort*, uint16_t error, bool brk) {
            log.push_back("LineError " + std::to_string(error) + (brk ? " break" : ""));
        });
    }
    // Shared by the trigger handlers, the User recorders and the message windows below. Tests
    // clear it between phases so that only one phase's entries are compared.
    std::vector<std::string> log;
};

// Checks that no trigger event is delivered while no handler is assigned, and that the bytes still
// accumulate in the input buffer meanwhile.
TEST_F(Events, WithoutTriggerEventsTheWindowGetsNoMessages) {
    port->SetOpen(true);
    port->SetOnTriggerAvail([&](TSioCustomComPort*, uint16_t) { log.push_back("Avail"); });
    // Resetting to null counts as no handler, so the assignment just before leaves no delivery
    // behind it.
    port->SetOnTriggerAvail(nullptr);  // none assigned again
    Arrive("abc");
    Pump();
    EXPECT_TRUE(log.empty());
    // Assigning one while open enables delivery at once.
    port->SetOnTriggerAvail(
        [&](TSioCustomComPort*, uint16_t n) { log.push_back("Avail " + std::to_string(n)); });
    Arrive("de");
    Pump();
    // The count is 5, not 2: the 3 bytes of "abc" were never read and stay buffered, and the 2
    // bytes of "de" are added to them.
    EXPECT_EQ(log, (std::vector<std::string>{"Avail 5"}));
}

// "xOK" both fills the buffer with 3 bytes and matches the "OK" data trigger, so one pass yields
// two event pairs.
TEST_F(Events, DataAvailableAndDataTriggerReachTheirEventsAfterOnTrigger) {
    Record();
    port->SetOpen(true);
    const uint16_t h = port->AddDataTrigger("OK", false);
    Arrive("xOK");
    Pump();
    // Each specific event right after its OnTrigger, with the handle and data word it carries.
    auto at = [&](const std::string& entry) {
        for (size_t i = 0; i < log.size(); ++i)
            if (log[i] == entry) return i;
        ADD_FAILURE() << entry << " missing from " << ::testing::PrintToString(log);
        return size_t{0};
    };
    const size_t avail = at("Avail 3");
    // Guards the read of the entry just before, which must be the matching OnTrigger.
    ASSERT_GE(avail, 1u);
    EXPECT_EQ(log[avail - 1], "Trigger " + std::to_string(TriggerAvailMsg) + " 3 3");
    const size_t data = at("Data " + std::to_string(h));
    ASSERT_GE(data, 1u);
    EXPECT_EQ(log[data - 1],
              "Trigger " + std::to_string(TriggerDataMsg) + " " + std::to_string(h) + " 2");
}

// A status trigger armed for the break condition, fired by queued line errors and a signalled
// event, must give exactly three entries: the OnTrigger, the status event and the line-error
// event.
TEST_F(Events, ALineErrorStatusTriggerGivesTriggerStatusThenLineError) {
    Record();
    port->SetOpen(true);
    const uint16_t h = port->AddStatusTrigger(2);
    port->SetStatusTrigger(h, 8, true);  // break
    device->AddLineErrors(16);
    device->SignalEvent(0x40);
    device->RunPass();
    Pump();
    const std::string hs = std::to_string(h);
    // The trace prints the whole log so that a wrong count shows what arrived.
    ASSERT_EQ(log.size(), 3u) << ::testing::PrintToString(log);
    // rfind with position 0 only tests the prefix, so the data word at the end of the entry is
    // left unchecked.
    EXPECT_EQ(log[0].rfind("Trigger " + std::to_string(TriggerStatusMsg) + " " + hs, 0), 0u);
    EXPECT_EQ(log[1], "Status " + hs);
    EXPECT_EQ(log[2].rfind("LineError ", 0), 0u);
    EXPECT_NE(log[2].find("break"), std::string::npos);
}

// The line event sits between two batches of received bytes, and the flush happens before any pass
// runs.
TEST_F(Events, ALineEventQueuedBeforeAnInputFlushStillReachesItsTrigger) {
    Record();
    port->SetOpen(true);
    const uint16_t h = port->AddStatusTrigger(2);
    port->SetStatusTrigger(h, 8, true);  // break
    device->Receive("abc");
    device->AddLineErrors(16);
    device->SignalEvent(0x40);
    device->Receive("def");
    port->FlushInBuffer();
    // Several passes let the dispatcher work through everything queued both before and after the
    // flush.
    for (int pass = 0; pass < 4; ++pass) device->RunPass();
    Pump();
    // Both batches were received before the flush, so none of their bytes may remain in the
    // buffer.
    EXPECT_EQ(port->InBuffUsed(), 0) << "bytes from before the flush";
    ASSERT_FALSE(log.empty()) << "the break was dropped with the bytes";
    EXPECT_EQ(log.back().rfind("LineError ", 0), 0u);
    EXPECT_NE(log.back().find("break"), std::string::npos);
}

// An exception thrown in a handler goes to the fixture's exception display and not out of Pump,
// and the port stays open.
TEST_F(Events, AnExceptionInAnEventIsShownAndDoesNotLeaveTheWindow) {
    port->SetOnTriggerAvail([](TSioCustomComPort*, uint16_t) { throw std::runtime_error("boom"); });
    port->SetOpen(true);
    Arrive("a");
    Pump();
    EXPECT_EQ(shown, (std::vector<std::string>{"boom"}));
    EXPECT_TRUE(port->Open());
}

// DispActive set by hand stands for running dispatcher threads, so the close can only defer. A
// reopen asked meanwhile is kept and carried out when the close completes.
TEST_F(Events, ACloseDuringEventDeliveryFinishesLaterAndReopensWhenAsked) {
    Record();
    port->SetOpen(true);
    Pump();  // what earlier tests left in the queue (their threads' ends among it)
    // Kept so the test can end this dispatcher's activity after the port has moved on.
    TSioMemoryDispatcher* first = device;
    port->PrepareWait();            // delivery held, as during a wait or an event
    first->DispActive.store(true);  // the dispatcher's threads still run
    // The port reports psShuttingDown while Open() still reads true, until the threads are seen to
    // end.
    port->SetOpen(false);
    EXPECT_EQ(port->PortState(), TPortState::psShuttingDown);
    EXPECT_TRUE(port->Open());
    EXPECT_FALSE(port->CharReady()) << "operations do nothing while shutting down";
    // No new dispatcher is made yet: created stays 1 until the deferred close finishes.
    port->SetOpen(true);  // recorded: reopens once the close completes
    EXPECT_EQ(created, 1);
    log.clear();
    // While the threads run the close waits; its message does not come back meanwhile.
    Pump();
    EXPECT_EQ(port->PortState(), TPortState::psShuttingDown);
    EXPECT_TRUE(log.empty());
    // The threads end. The last thread of a dispatcher tells the port layer as it ends, and the
    // close looks at its own dispatcher again.
    first->DispActive.store(false);
    {
        // A dispatcher made and destroyed in this scope gives the thread-end notice that makes the
        // close check its own dispatcher again. InitPort returning 0 marks a successful start.
        TSioMemoryDispatcher other;
        ASSERT_EQ(0, other.InitPort(Name(29), 9600, 0, 8, 1, 4096, 4096, 3));
    }
    Pump();
    ASSERT_FALSE(log.empty());
    // Every entry must be the port-closing trigger with handle and data 0. No other trigger may
    // slip through during the shutdown.
    for (const std::string& l : log)
        EXPECT_EQ(l, "Trigger " + std::to_string(PortClosingMsg) + " 0 0");
    // The recorded reopen built a second dispatcher through the fixture's factory.
    EXPECT_EQ(created, 2) << "reopened";
    EXPECT_EQ(port->PortState(), TPortState::psOpen);
    EXPECT_TRUE(port->Open());
    EXPECT_NE(port->Dispatcher(), nullptr);
    // No wait is prepared now, so this close completes at once and ends in psClosed.
    port->SetOpen(false);
    EXPECT_EQ(port->PortState(), TPortState::psClosed);
}

TEST_F(Events, ADeferredCloseWithoutReopenEndsClosed) {
    port->SetOpen(true);
    // Holds delivery, so the close that follows must defer.
    port->PrepareWait();
    bool closedSeen = false;
    port->SetOnPortClose([&](TComponent*) { closedSeen = true; });
    // The close message is handled by the one message the close pumps itself: the threads have
    // already ended, so the close completes there.
    port->SetOpen(false);
    Pump();
    EXPECT_TRUE(closedSeen);
    EXPECT_EQ(port->PortState(), TPortState::psClosed);
    EXPECT_FALSE(port->Open());
    // With auto-open off, Dispatcher() reports null, showing the deferred close released the
    // dispatcher.
    port->SetAutoOpen(false);
    EXPECT_EQ(port->Dispatcher(), nullptr);
}

// Users: a recorder for the callbacks and a window for the messages.
struct User {
    // Not owned. It points at the log of the test that made the User.
    std::vector<std::string>* log;
    std::string name;
    // The plain callback hears only opening and closed, never closing, as the expected lists show.
    void Plain(TSioCustomComPort*, bool opening) {
        log->push_back(name + (opening ? " open" : " closed"));
    }
    // Indexes the name table by the enum's value, so it relies on ctOpen, ctClosing and ctClosed
    // being 0, 1 and 2 in that order.
    void Ex(TSioCustomComPort* cp, TSioCallbackType t) {
        const char* what[] = {" ctOpen", " ctClosing", " ctClosed"};
        std::string entry = name + what[static_cast<int>(t)];
        // What each notification may rely on.
        if (t == TSioCallbackType::ctOpen || t == TSioCallbackType::ctClosing)
            entry += cp->Dispatcher() ? "" : " (no dispatcher!)";
        // Marks any ctClosed that arrives while the port still reads open.
        if (t == TSioCallbackType::ctClosed) entry += cp->Open() ? " (still open!)" : "";
        log->push_back(entry);
    }
};

// Registration order is a, b, window, c. Each notice goes to c, the window, b and then a, and the
// component events come after every user.
TEST_F(Events, UsersAreToldNewestFirst) {
    User a{&log, "a"}, b{&log, "b"}, c{&log, "c"};
    platform::MessageWindow window([this](uint32_t msg, uintptr_t, intptr_t) -> intptr_t {
        log.push_back("window " + std::to_string(msg));
        return 0;
    });
    port->RegisterUserCallback(MakePortCallback<&User::Plain>(&a));
    port->RegisterUserCallbackEx(MakePortCallbackEx<&User::Ex>(&b));
    // A window handle registers as an extended user: it gets PortOpenedMsg, PortClosingMsg and
    // PortClosedMsg as messages instead of callbacks.
    port->RegisterUserEx(window.Handle());
    port->RegisterUserCallbackEx(MakePortCallbackEx<&User::Ex>(&c));
    port->SetOnPortOpen([this](TComponent*) { log.push_back("OnPortOpen"); });
    port->SetOnPortClose([this](TComponent*) { log.push_back("OnPortClose"); });
    port->SetOpen(true);
    port->SetOpen(false);
    // Plain user a appears only for open and closed, so the closing phase lists c, the window and
    // b only.
    EXPECT_EQ(log, (std::vector<std::string>{
                       "c ctOpen", "window " + std::to_string(PortOpenedMsg), "b ctOpen", "a open",
                       "OnPortOpen",  //
                       "c ctClosing", "window " + std::to_string(PortClosingMsg), "b ctClosing",
                       "c ctClosed", "window " + std::to_string(PortClosedMsg), "b ctClosed",
                       "a closed", "OnPortClose"}));
    // Extended users hear of the port's destruction too: these go first.
    port->DeregisterUserCallbackEx(MakePortCallbackEx<&User::Ex>(&b));
    port->DeregisterUserCallbackEx(MakePortCallbackEx<&User::Ex>(&c));
}

// Every path that ends an opening keeps the port's rule: each user hears ctOpen, ctClosing and
// ctClosed of one opening in that order, and ctClosed before the ctOpen of the next; ctClosed
// comes once the port reads closed. Whatever the path, a packet bound to the port delivers at
// the port's next (or renewed) opening, and a later close, deferred or not, leaves the port
// closed.
TEST_F(Events, EveryPathThatEndsAnOpeningAnnouncesItInOrder) {
    // The lists one user u must hear, either for a single opening or for an opening whose close is
    // followed by a reopen.
    const std::vector<std::string> openAndClose = {"u ctOpen", "u ctClosing", "u ctClosed"};
    const std::vector<std::string> reopened = {"u ctOpen", "u ctClosing", "u ctClosed", "u ctOpen"};
    // Shared with the Asker and the OnPortOpen handler. std::exchange clears each flag on first
    // use, so each request acts once per row.
    bool reopenOnClosing = false;
    bool closeOnOpen = false;
    bool refuseOpen = false;
    // Each row names a path that ends an opening, the notices u must hear along it and whether the
    // port ends open.
    const struct {
        const char* name;
        bool threads;
        bool reopen;  // a user told ctClosing asks to open again
        bool close;   // a user told ctOpen (before the others) asks to close
        bool refuse;  // OnPortOpen raises
        std::function<void()> run;
        std::vector<std::string> heard;
        bool openAfter;
    } cases[] = {
        {"direct close", false, false, false, false,
         [&] {
             port->SetOpen(true);
             port->SetOpen(false);
         },
         openAndClose, false},
        {"deferred close", false, false, false, false,
         [&] {
             port->SetOpen(true);
             port->PrepareWait();
             port->SetOpen(false);
             Pump();
         },
         openAndClose, false},
        {"direct close with a reopen asked", false, true, false, false,
         [&] {
             port->SetOpen(true);
             port->SetOpen(false);
         },
         reopened, true},
        {"deferred close with a reopen asked", false, true, false, false,
         [&] {
             port->SetOpen(true);
             port->PrepareWait();
             port->SetOpen(false);
             Pump();
         },
         reopened, true},
        {"a close asked while the open is announced", false, false, true, false,
         [&] { port->SetOpen(true); }, openAndClose, false},
        {"rolled-back open", false, false, false, true,
         [&] { EXPECT_THROW(port->SetOpen(true), std::runtime_error); }, openAndClose, false},
        {"device failure, then a close", true, false, false, false,
         [&] {
             port->SetOpen(true);
             device->EndDeviceThreadWithError(-160);
             ASSERT_TRUE(testsupport::PumpUntil([&] { return port->DeviceFailure() != 0; }));
             port->SetOpen(false);
             ASSERT_TRUE(testsupport::PumpUntil([&] { return !port->Open(); }));
         },
         openAndClose, false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // A fresh port per row keeps one row's users, dispatcher and pending requests from
        // reaching the next.
        port = std::make_unique<TSioComPort>(nullptr);
        port->SetComNumber(Number());
        // This factory leaves the dispatcher's threads running and does not count in created.
        if (c.threads)
            port->SetCustomDispatcher([this](TComponent* owner) {
                auto d = std::make_unique<TSioMemoryDispatcher>(owner);
                device = d.get();
                return std::unique_ptr<TSioBaseDispatcher>(std::move(d));
            });
        else
            UseMemoryDevice(*port);
        Pump();  // what the earlier rows left in the queue
        std::vector<std::string> heard;
        User u{&heard, "u"};
        reopenOnClosing = c.reopen;
        closeOnOpen = c.close;
        refuseOpen = c.refuse;
        // Asker is registered after u, so it is told first, and a close or reopen it asks for
        // starts before u hears the current notice.
        struct Asker {
            bool* reopen;
            bool* close;
            void Ex(TSioCustomComPort* cp, TSioCallbackType t) {
                if (t == TSioCallbackType::ctClosing && std::exchange(*reopen, false))
                    cp->SetOpen(true);
                if (t == TSioCallbackType::ctOpen && std::exchange(*close, false))
                    cp->SetOpen(false);
            }
        } asker{&reopenOnClosing, &closeOnOpen};
        port->RegisterUserCallbackEx(MakePortCallbackEx<&User::Ex>(&u));
        port->RegisterUserCallbackEx(MakePortCallbackEx<&Asker::Ex>(&asker));
        // Throwing here makes SetOpen(true) raise and roll the open back, which u must still hear
        // as a complete ctOpen, ctClosing, ctClosed.
        port->SetOnPortOpen([&](TComponent*) {
            if (std::exchange(refuseOpen, false)) throw std::runtime_error("refused");
        });
        std::vector<std::string> got;
        // The packet is bound before run() so that it must outlive every path and deliver once the
        // port is open again.
        TSioDataPacket packet(nullptr);
        packet.SetStartCond(TPacketStartCond::scAnyData);
        packet.SetEndCond({TPacketEndCond::ecString});
        packet.SetEndString("\r\n");
        packet.SetOnStringPacket([&](TComponent*, const std::string& s) { got.push_back(s); });
        packet.SetComPort(port.get());
        packet.SetEnabled(true);

        c.run();
        EXPECT_EQ(heard, c.heard);
        EXPECT_EQ(port->Open(), c.openAfter);
        EXPECT_EQ(port->PortState(), c.openAfter ? TPortState::psOpen : TPortState::psClosed);
        // A closed port makes the packet's wait raise ECommNotOpen. The port is then reopened so
        // the delivery check below can run.
        if (!port->Open()) {
            std::string data;
            EXPECT_THROW(packet.WaitForString(data), ECommNotOpen) << "its packets wait on";
            port->SetOpen(true);
        }
        device->Receive("line\r\n");
        // Without threads, one manual pass moves the bytes. With threads, the dispatcher's own
        // thread does it.
        if (!c.threads) device->RunPass();
        EXPECT_TRUE(testsupport::PumpUntil([&] { return !got.empty(); }, std::chrono::seconds(10)))
            << "the packet delivers nothing";

        // Ends each row with a deferred close, which must end closed even after a path that
        // carried out a reopen.
        port->PrepareWait();
        port->SetOpen(false);
        EXPECT_TRUE(
            testsupport::PumpUntil([&] { return !port->Open(); }, std::chrono::seconds(10)));
        EXPECT_EQ(port->PortState(), TPortState::psClosed) << "a later close reopened the port";
        // Unbind and deregister before u and asker go out of scope at the end of this iteration.
        packet.SetComPort(nullptr);
        port->DeregisterUserCallbackEx(MakePortCallbackEx<&User::Ex>(&u));
        port->DeregisterUserCallbackEx(MakePortCallbackEx<&Asker::Ex>(&asker));
    }
}

// A reopen asked during a close whose ctClosed a user refuses (raises) is forgotten: it is not
// carried out by a later, unrelated close.
TEST_F(Events, AReopenAskedDuringACloseThatAUserRefusesIsForgotten) {
    struct Refuser {
        void Ex(TSioCustomComPort* cp, TSioCallbackType t) {
            if (t == TSioCallbackType::ctClosing) cp->SetOpen(true);
            if (t == TSioCallbackType::ctClosed) throw std::runtime_error("refused");
        }
    } refuser;
    port->RegisterUserCallbackEx(MakePortCallbackEx<&Refuser::Ex>(&refuser));
    port->SetOpen(true);
    // A ctClosed handler that throws makes the close raise, yet the port already reads closed.
    EXPECT_THROW(port->SetOpen(false), std::runtime_error);
    EXPECT_FALSE(port->Open());
    port->DeregisterUserCallbackEx(MakePortCallbackEx<&Refuser::Ex>(&refuser));
    // A later deferred close with no user asking must end closed, so the reopen asked during the
    // refused close was dropped.
    port->SetOpen(true);
    port->PrepareWait();
    port->SetOpen(false);
    Pump();
    EXPECT_FALSE(port->Open());
    EXPECT_EQ(port->PortState(), TPortState::psClosed);
}

// Duplicate registrations are kept and told separately, newest first: b, then a twice.
TEST_F(Events, RegisteringTwiceNotifiesTwiceAndOneDeregistrationRemovesBoth) {
    User a{&log, "a"}, b{&log, "b"};
    port->RegisterUserCallback(MakePortCallback<&User::Plain>(&a));
    port->RegisterUserCallback(MakePortCallback<&User::Plain>(&a));
    port->RegisterUserCallback(MakePortCallback<&User::Plain>(&b));
    port->SetOpen(true);
    EXPECT_EQ(log, (std::vector<std::string>{"b open", "a open", "a open"}));
    // A single deregistration removes both copies of a, leaving one user.
    port->DeregisterUserCallback(MakePortCallback<&User::Plain>(&a));
    EXPECT_EQ(port->UserCount(), 1u);
    log.clear();
    port->SetOpen(false);
    EXPECT_EQ(log, (std::vector<std::string>{"b closed"}));
    // b was registered as a plain callback, so removing an extended callback for it matches
    // nothing and the count stays 1.
    port->DeregisterUserCallbackEx(MakePortCallbackEx<&User::Ex>(&b));  // not registered
    EXPECT_EQ(port->UserCount(), 1u);
}

}  // namespace

// The newest user, told first, deregisters others while the walk goes on.
struct Remover {
    // Not owned. It points at the test's log.
    std::vector<std::string>* log;
    std::function<void()> remove;
    void Ex(TSioCustomComPort*, TSioCallbackType t) {
        log->push_back("remover");
        // std::exchange empties remove before calling it, so the removal runs only at the first
        // ctOpen.
        if (t == TSioCallbackType::ctOpen && remove) std::exchange(remove, nullptr)();
    }
};

// Remover is newest and is told first. Users it removes before their turn are skipped, and each of
// the others is told exactly once.
TEST_F(Events, AUserDeregisteredDuringTheWalkLeavesEveryOtherToldOnce) {
    User a{&log, "a"}, b{&log, "b"}, c{&log, "c"};
    auto ex = [](User& u) { return MakePortCallbackEx<&User::Ex>(&u); };
    struct Case {
        std::vector<User*> removed;
        std::vector<std::string> told;
    } cases[] = {
        {{&a}, {"remover", "c ctOpen", "b ctOpen"}},
        {{&b}, {"remover", "c ctOpen", "a ctOpen"}},
        {{&c, &a}, {"remover", "b ctOpen"}},
    };
    for (const Case& k : cases) {
        // The last expected entry labels each row in failure output.
        SCOPED_TRACE(k.told.back());
        // Captures the current row by reference, so it removes that row's users.
        Remover remover{&log, [&] {
                            for (User* u : k.removed) port->DeregisterUserCallbackEx(ex(*u));
                        }};
        for (User* u : {&a, &b, &c}) port->RegisterUserCallbackEx(ex(*u));
        port->RegisterUserCallbackEx(MakePortCallbackEx<&Remover::Ex>(&remover));
        log.clear();
        port->SetOpen(true);
        EXPECT_EQ(log, k.told);
        // The close also makes the remover log, but the log is cleared at the next row.
        port->SetOpen(false);
        // Deregistering a user already removed is harmless, so every row can clean up all users
        // alike.
        for (User* u : {&a, &b, &c}) port->DeregisterUserCallbackEx(ex(*u));
        port->DeregisterUserCallbackEx(MakePortCallbackEx<&Remover::Ex>(&remover));
        EXPECT_EQ(port->UserCount(), 0u);
    }
}
