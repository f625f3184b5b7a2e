// The port component over the in-memory device: defaults, settings kept while closed and applied
// while open, the open and its failures, the automatic open, trace and log control, flow
// thresholds, changing the port while open, destruction while open and Assign.
#include <gtest/gtest.h>

#include <cstdio>
#include <filesystem>
#include <fstream>
#include <functional>
#include <optional>
#include <stdexcept>
#include <string>

#include "port_fixture.h"
#include "serial/dispatch/io_queue.h"
#include "serial/errors/errors.h"
#include "serial/errors/result_codes.h"

namespace {

namespace fs = std::filesystem;

// Builds a port with no owner and checks the values it starts with before any setter runs.
// SetVersion is called between the two Version reads to show that the version text cannot be
// changed. The flow characters 17 and 19 are the ASCII XON and XOFF control codes.
TEST(TSioComPortDefaults, EveryPropertyStartsAtItsDefault) {
    TSioComPort p(nullptr);
    EXPECT_EQ(p.Version(), "v5.00");
    p.SetVersion("v9");
    EXPECT_EQ(p.Version(), "v5.00");
    EXPECT_EQ(p.DeviceLayer(), TDeviceLayer::dlWin32);
    EXPECT_EQ(p.ComNumber(), 0);
    EXPECT_EQ(p.Baud(), 19200);
    EXPECT_TRUE(p.PromptForPort());
    EXPECT_EQ(p.Parity(), TParity::pNone);
    EXPECT_EQ(p.DataBits(), 8);
    EXPECT_EQ(p.StopBits(), 1);
    EXPECT_EQ(p.InSize(), 4096);
    EXPECT_EQ(p.OutSize(), 4096);
    EXPECT_TRUE(p.AutoOpen());
    EXPECT_FALSE(p.Open());
    EXPECT_TRUE(p.DTR());
    EXPECT_TRUE(p.RTS());
    EXPECT_TRUE(p.HWFlowOptions().Empty());
    EXPECT_EQ(p.SWFlowOptions(), TSWFlowOptions::swfNone);
    EXPECT_EQ(p.XOnChar(), 17);
    EXPECT_EQ(p.XOffChar(), 19);
    EXPECT_EQ(p.BufferFull(), 0);
    EXPECT_EQ(p.BufferResume(), 0);
    EXPECT_EQ(p.Tracing(), TTraceLogState::tlOff);
    EXPECT_EQ(p.TraceSize(), 10000u);
    EXPECT_EQ(p.TraceName(), "SIO.TRC");
    EXPECT_TRUE(p.TraceHex());
    EXPECT_FALSE(p.TraceAllHex());
    EXPECT_EQ(p.Logging(), TTraceLogState::tlOff);
    EXPECT_EQ(p.LogSize(), 10000u);
    EXPECT_EQ(p.LogName(), "SIO.LOG");
    EXPECT_TRUE(p.LogHex());
    EXPECT_FALSE(p.LogAllHex());
    EXPECT_TRUE(p.UseMSRShadow());
    EXPECT_TRUE(p.UseEventWord());
    EXPECT_EQ(p.CommNotificationLevel(), 10);
    EXPECT_EQ(p.TapiMode(), TTapiMode::tmAuto);
    EXPECT_FALSE(p.RS485Mode());
    EXPECT_EQ(p.ThreadBoost(), TSioThreadBoost::tbNone);
    EXPECT_EQ(p.TriggerLength(), 1);
    EXPECT_EQ(p.PortState(), TPortState::psClosed);
    EXPECT_EQ(p.ComWindow(), nullptr);
    // Readings of a closed port.
    EXPECT_EQ(p.InBuffFree(), 8192);
    EXPECT_EQ(p.OutBuffFree(), 4096);
    EXPECT_EQ(p.InBuffUsed(), 0);
    EXPECT_EQ(p.LineError(), 0);
    EXPECT_FALSE(p.DSR());
    EXPECT_EQ(p.BaseAddress(), 0);
}

// These setters do not keep what they are given: UseMSRShadow stays true and DeviceLayer stays
// dlWin32 whatever is passed. SetOutSize is kept, and on a closed port OutBuffFree reports the new
// size straight away.
TEST(TSioComPortDefaults, IgnoredSettings) {
    TSioComPort p(nullptr);
    p.SetUseMSRShadow(false);
    EXPECT_TRUE(p.UseMSRShadow());
    p.SetDeviceLayer(TDeviceLayer::dlWinsock);
    EXPECT_EQ(p.DeviceLayer(), TDeviceLayer::dlWin32);
    p.SetOutSize(512);
    EXPECT_EQ(p.OutBuffFree(), 512);
}

// Sizes above the caps are cut: a trace size of 5000000 becomes 4000000, and a log size of
// 20000000 becomes 16000000. A size under the cap, such as 123, is kept exactly.
TEST(TSioComPortDefaults, TraceAndLogSizesAreLimited) {
    TSioComPort p(nullptr);
    p.SetTraceSize(5000000);
    p.SetLogSize(20000000);
    EXPECT_EQ(p.TraceSize(), 4000000u);
    EXPECT_EQ(p.LogSize(), 16000000u);
    p.SetTraceSize(123);
    EXPECT_EQ(p.TraceSize(), 123u);
}

// Each case starts from tlOn on a fresh port, so a tlOff result proves the setter replaced the
// state rather than ignoring it. On a closed port the modes that act on a running trace or log
// (dump, append, clear, pause and append-and-continue) all end at tlOff.
TEST(TSioComPortDefaults, OnAClosedPortOnlyOffAndOnAreKept) {
    const TTraceLogState states[] = {TTraceLogState::tlOff,
                                     TTraceLogState::tlOn,
                                     TTraceLogState::tlDump,
                                     TTraceLogState::tlAppend,
                                     TTraceLogState::tlClear,
                                     TTraceLogState::tlPause,
                                     TTraceLogState::tlAppendAndContinue};
    for (TTraceLogState s : states) {
        TSioComPort p(nullptr);
        p.SetTracing(TTraceLogState::tlOn);
        p.SetLogging(TTraceLogState::tlOn);
        p.SetTracing(s);
        p.SetLogging(s);
        const TTraceLogState expected =
            s == TTraceLogState::tlOn ? TTraceLogState::tlOn : TTraceLogState::tlOff;
        EXPECT_EQ(p.Tracing(), expected) << static_cast<int>(s);
        EXPECT_EQ(p.Logging(), expected) << static_cast<int>(s);
    }
}

// Turning on a flow while both thresholds are zero fills them in from InSize. Software flow gives
// 3072 and 1024, which are three quarters and one quarter of 4096. Hardware flow on a fresh port
// gives 3686 and 409, which are 4096*9/10 and 4096/10 with integer division.
TEST(TSioComPortDefaults, FlowThresholds) {
    TSioComPort p(nullptr);
    p.SetSWFlowOptions(TSWFlowOptions::swfBoth);
    EXPECT_EQ(p.BufferFull(), 3072);
    EXPECT_EQ(p.BufferResume(), 1024);
    // A second flow that arrives while the thresholds already lie inside the buffer leaves them as
    // they are.
    p.SetHWFlowOptions({THWFlowOptions::hwfUseRTS});
    EXPECT_EQ(p.BufferFull(), 3072) << "in range: kept";
    EXPECT_EQ(p.BufferResume(), 1024);
    EXPECT_FALSE(p.RS485Mode());

    TSioComPort q(nullptr);
    q.SetHWFlowOptions({THWFlowOptions::hwfRequireDSR});
    EXPECT_EQ(q.BufferFull(), 3686);
    EXPECT_EQ(q.BufferResume(), 409);
    // A threshold above the buffer is cut, and the flows are re-applied with it.
    q.SetBufferFull(5000);
    EXPECT_EQ(q.BufferFull(), 3686) << "4500 is still above InSize: the flow's own threshold";
    // A resume value of 4000 lies above the full threshold of 3686, and it is cut to 368 rather
    // than kept.
    q.SetBufferResume(4000);
    EXPECT_EQ(q.BufferResume(), 368);
}

// Turning RS-485 mode on removes hwfUseRTS and hwfRequireCTS from the hardware flow set, keeps
// hwfUseDTR, and lowers the RTS property.
TEST(TSioComPortDefaults, RS485ModeDropsRtsFlowAndRts) {
    TSioComPort p(nullptr);
    p.SetHWFlowOptions(
        {THWFlowOptions::hwfUseRTS, THWFlowOptions::hwfRequireCTS, THWFlowOptions::hwfUseDTR});
    p.SetRS485Mode(true);
    EXPECT_TRUE(p.RS485Mode());
    EXPECT_EQ(p.HWFlowOptions(), THWFlowOptionSet{THWFlowOptions::hwfUseDTR});
    EXPECT_FALSE(p.RTS());
    // Switching RTS flow on again ends RS-485 mode.
    p.SetHWFlowOptions({THWFlowOptions::hwfUseRTS});
    EXPECT_FALSE(p.RS485Mode());
}

// Each fixture uses its own port number. The memory device keys its missing and in-use state by
// port name, as Name(11) shows, so tests in different fixtures do not share that state.
class OpenClose : public PortTest {
  protected:
    uint16_t Number() const override { return 11; }
};

// Settings made on a closed port are only stored. Opening creates one dispatcher named after the
// number and pushes the settings into the device's DCB. Parity 2 and StopBits 2 are the Win32 DCB
// codes for even parity and two stop bits. RTS was never set, so the line keeps its default of
// high.
TEST_F(OpenClose, OpenPushesTheSettingsAndCloseFreesTheDispatcher) {
    port->SetBaud(9600);
    port->SetParity(TParity::pEven);
    port->SetDataBits(7);
    port->SetStopBits(2);
    port->SetDTR(false);
    EXPECT_EQ(created, 0) << "settings on a closed port need no device";
    port->SetOpen(true);
    ASSERT_TRUE(port->Open());
    ASSERT_EQ(port->PortState(), TPortState::psOpen);
    ASSERT_NE(port->Dispatcher(), nullptr);
    EXPECT_EQ(port->Dispatcher()->DeviceName, "\\\\.\\COM11");
    EXPECT_NE(port->ComWindow(), nullptr);
    const TSioDCB dcb = device->DeviceDCB();
    EXPECT_EQ(dcb.BaudRate, 9600u);
    EXPECT_EQ(dcb.Parity, 2);
    EXPECT_EQ(dcb.ByteSize, 7);
    EXPECT_EQ(dcb.StopBits, 2) << "two stop bits";
    EXPECT_FALSE(device->DtrLine());
    EXPECT_TRUE(device->RtsLine());
    EXPECT_TRUE(device->DeviceOpen());

    // A second SetOpen(true) makes no new dispatcher, so created is still 1 afterwards.
    port->SetOpen(true);  // already open: nothing
    EXPECT_EQ(created, 1);
    port->SetOpen(false);
    EXPECT_FALSE(port->Open());
    EXPECT_EQ(port->PortState(), TPortState::psClosed);
    // AutoOpen is turned off before Dispatcher() is read, as it is in each check in this file for
    // a freed dispatcher.
    port->SetAutoOpen(false);
    EXPECT_EQ(port->Dispatcher(), nullptr);
    port->SetOpen(false);  // already closed: nothing
}

// WriteDeviceStateCalls and LineControlCalls count the calls that reach the memory device.
// Comparing the counts before and after a setter shows whether it touched the device. Setting the
// value the port already holds writes nothing.
TEST_F(OpenClose, SettingsAreAppliedWhileOpenOnlyWhenTheyChange) {
    port->SetOpen(true);
    const int writes = device->WriteDeviceStateCalls();
    port->SetBaud(19200);  // unchanged
    port->SetParity(TParity::pNone);
    EXPECT_EQ(device->WriteDeviceStateCalls(), writes);
    port->SetBaud(4800);
    EXPECT_GT(device->WriteDeviceStateCalls(), writes);
    EXPECT_EQ(device->DeviceDCB().BaudRate, 4800u);
    // Changing only the stop bits sends the baud again too, so the earlier 4800 must survive the
    // call.
    port->SetStopBits(2);
    EXPECT_EQ(device->DeviceDCB().BaudRate, 4800u) << "SetLine gets all four values";
    EXPECT_EQ(device->DeviceDCB().StopBits, 2);

    const int lines = device->LineControlCalls();
    port->SetDTR(true);  // unchanged
    EXPECT_EQ(device->LineControlCalls(), lines);
    // SetForce sends an unchanged line setting to the device anyway. It is reset straight after,
    // so the later setters in this test go back to sending only changes.
    port->SetForce(true);
    port->SetDTR(true);  // Force: applied anyway
    port->SetForce(false);
    EXPECT_GT(device->LineControlCalls(), lines);
    port->SetRTS(false);
    EXPECT_FALSE(device->RtsLine());
    EXPECT_FALSE(port->RTS());

    // Software flow on an open port sets both the fOutX and fInX DCB flags. A new XOn character is
    // written into the device's DCB at once.
    port->SetSWFlowOptions(TSWFlowOptions::swfBoth);
    EXPECT_TRUE(device->DeviceDCB().Flags & dcb::fOutX);
    EXPECT_TRUE(device->DeviceDCB().Flags & dcb::fInX);
    port->SetXOnChar('Q');
    EXPECT_EQ(device->DeviceDCB().XonChar, 'Q');

    // The trigger length goes directly into the dispatcher's LenTrigger.
    port->SetTriggerLength(5);
    EXPECT_EQ(port->Dispatcher()->LenTrigger, 5u);
}

// When the device refuses line control, SetDTR raises and the port keeps DTR true, so the property
// still matches the real line.
TEST_F(OpenClose, ARefusedLineChangeRaisesAndKeepsTheOldValue) {
    port->SetOpen(true);
    device->FailLineControl(true);
    EXPECT_THROW(port->SetDTR(false), std::exception);
    EXPECT_TRUE(port->DTR());
    device->FailLineControl(false);
}

// With number 0 and prompting off there is no way to choose a port. The open fails with code -2011
// before any dispatcher is made, so created stays 0.
TEST_F(OpenClose, NoPortNumberAndNoPromptRaisesNoPortSelected) {
    port->SetComNumber(0);
    port->SetPromptForPort(false);
    port->SetAutoOpen(false);
    try {
        port->SetOpen(true);
        FAIL() << "no exception";
    } catch (const ENoPortSelected& e) {
        EXPECT_EQ(e.ErrorCode(), -2011);
        EXPECT_STREQ(e.what(), "The ComNumber property of the TSioComPort has not been set");
    }
    EXPECT_FALSE(port->Open());
    EXPECT_EQ(port->Dispatcher(), nullptr);
    EXPECT_EQ(created, 0);
}

// SetPortMissing is static state on the memory dispatcher, so it is cleared right after the
// expected failure. Otherwise it would leak into later tests, and the reopen below would fail too.
// The failed open rolls back to psClosed with no dispatcher.
TEST_F(OpenClose, AMissingPortRaisesBadIdAndRollsBack) {
    TSioMemoryDispatcher::SetPortMissing(Name(11), true);
    try {
        port->SetOpen(true);
        FAIL() << "no exception";
    } catch (const EBadId& e) {
        EXPECT_EQ(e.ErrorCode(), -2001);
    }
    TSioMemoryDispatcher::SetPortMissing(Name(11), false);
    EXPECT_FALSE(port->Open());
    EXPECT_EQ(port->PortState(), TPortState::psClosed);
    port->SetAutoOpen(false);
    EXPECT_EQ(port->Dispatcher(), nullptr);
    port->SetOpen(true);
    EXPECT_TRUE(port->Open()) << "the next open works";
}

// A second port on the same number with a memory device. The first port still holds the device, so
// the second open raises EAlreadyOpen with code -2008 and the second port stays closed.
TEST_F(OpenClose, APortInUseRaisesAlreadyOpen) {
    port->SetOpen(true);
    TSioComPort second(nullptr);
    second.SetComNumber(11);
    UseMemoryDevice(second);
    try {
        second.SetOpen(true);
        FAIL() << "no exception";
    } catch (const EAlreadyOpen& e) {
        EXPECT_EQ(e.ErrorCode(), -2008);
        EXPECT_STREQ(e.what(), "ie_Open - device already open");
    }
    EXPECT_FALSE(second.Open());
}

// The factory replaces the fixture's device with a memory dispatcher told to fail its open with
// 31. A failure that is not one of the port's own codes arrives as EInOutError, carrying that code
// and the system's message text for it.
TEST_F(OpenClose, OtherDeviceFailuresArriveAsTheirRuntimeError) {
    port->SetCustomDispatcher([](TComponent* owner) {
        auto d = std::make_unique<TSioMemoryDispatcher>(owner);
        d->SetRunThreads(false);
        d->FailOpen(31);
        return std::unique_ptr<TSioBaseDispatcher>(std::move(d));
    });
    try {
        port->SetOpen(true);
        FAIL() << "no exception";
    } catch (const EInOutError& e) {
        EXPECT_EQ(e.ErrorCode(), 31);
        EXPECT_EQ(std::string(e.what()), SystemErrorMessage(31));
    }
    EXPECT_FALSE(port->Open());
}

// A factory that returns an empty pointer gives ENullApi with code -3001, and the port stays
// closed.
TEST_F(OpenClose, ADispatcherFactoryThatGivesNothingIsNullApi) {
    port->SetCustomDispatcher([](TComponent*) { return std::unique_ptr<TSioBaseDispatcher>(); });
    try {
        port->SetOpen(true);
        FAIL() << "no exception";
    } catch (const ENullApi& e) {
        EXPECT_EQ(e.ErrorCode(), -3001);
        EXPECT_STREQ(e.what(), "No device layer specified");
    }
    EXPECT_FALSE(port->Open());
}

// With ComNumber 0 and PromptForPort at its default of true, SetOpen calls the prompt once. It
// stores the answer as ComNumber and then opens COM13.
TEST_F(OpenClose, APortWithoutANumberOpensThePortItsPromptChooses) {
    port->SetComNumber(0);
    int asked = 0;
    port->SetPortPrompt([&]() -> std::optional<uint16_t> {
        ++asked;
        return 13;
    });
    port->SetOpen(true);
    EXPECT_EQ(asked, 1);
    EXPECT_EQ(port->ComNumber(), 13);
    EXPECT_TRUE(port->Open());
    EXPECT_EQ(device->DeviceName, "\\\\.\\COM13");
    // The number chosen is kept: the next open asks nothing.
    port->SetOpen(false);
    port->SetOpen(true);
    EXPECT_EQ(asked, 1);
    EXPECT_TRUE(port->Open());
}

// Three ways of ending up with no number. Each one raises ENoPortSelected, leaves ComNumber at 0
// and creates no dispatcher. The asked field is the expected count of prompt calls. For example,
// when prompting is off, a prompt that would answer 13 is never called.
TEST_F(OpenClose, APortWithoutANumberThatGetsNoneFromItsPromptDoesNotOpen) {
    struct Case {
        const char* what;
        bool promptForPort;
        bool installed;
        std::optional<uint16_t> answer;
        int asked;
    };
    const Case cases[] = {
        {"the prompt gives none", true, true, std::nullopt, 1},
        {"no prompt installed", true, false, std::nullopt, 0},
        {"prompting switched off", false, true, 13, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        port->SetComNumber(0);
        port->SetPromptForPort(c.promptForPort);
        int asked = 0;
        // The prompt is cleared on each pass. The previous lambda refers to the previous pass's
        // asked, and the "no prompt installed" case must have no prompt at all.
        port->SetPortPrompt(nullptr);
        if (c.installed) {
            port->SetPortPrompt([&]() {
                ++asked;
                return c.answer;
            });
        }
        EXPECT_THROW(port->SetOpen(true), ENoPortSelected);
        EXPECT_EQ(asked, c.asked);
        EXPECT_FALSE(port->Open());
        EXPECT_EQ(port->ComNumber(), 0);
        EXPECT_EQ(created, 0);
    }
}

// An exception from the prompt comes out of SetOpen unchanged rather than as ENoPortSelected, and
// no number is stored.
TEST_F(OpenClose, APromptThatRaisesFailsTheOpenWithItsException) {
    port->SetComNumber(0);
    port->SetPortPrompt([]() -> std::optional<uint16_t> { throw std::out_of_range("empty"); });
    EXPECT_THROW(port->SetOpen(true), std::out_of_range);
    EXPECT_FALSE(port->Open());
    EXPECT_EQ(port->ComNumber(), 0);
    EXPECT_EQ(created, 0);
}

// OnPortOpen runs once the device is open. A throw from it undoes the open: the state goes back to
// psClosed and the dispatcher is freed.
TEST_F(OpenClose, AnOpenNotificationThatThrowsRollsTheOpenBack) {
    port->SetOnPortOpen([](TComponent*) { throw std::runtime_error("user refuses"); });
    EXPECT_THROW(port->SetOpen(true), std::runtime_error);
    EXPECT_FALSE(port->Open());
    EXPECT_EQ(port->PortState(), TPortState::psClosed);
    port->SetAutoOpen(false);
    EXPECT_EQ(port->Dispatcher(), nullptr);
    // The device was closed with the dispatcher: the port can be opened again.
    port->SetOnPortOpen(nullptr);
    port->SetOpen(true);
    EXPECT_TRUE(port->Open());
}

class AutoOpen : public PortTest {
  protected:
    uint16_t Number() const override { return 12; }
};

// The fixture leaves AutoOpen at its default of true, so PutString on a closed port opens it
// first. The wide text reaches the device as the same narrow bytes.
TEST_F(AutoOpen, PutStringOpensAClosedPort) {
    port->PutString(std::wstring(L"READ\r\n"));
    EXPECT_TRUE(port->Open());
    EXPECT_EQ(device->Transmit(), "READ\r\n");
    port->PutString(std::string());
    EXPECT_EQ(device->Transmit(), "") << "an empty text sends nothing";
}

// With AutoOpen off, an operation that needs the device raises ECommNotOpen with ecCommNotOpen.
// This holds for sending and for adding a timer trigger alike, and no dispatcher is created.
TEST_F(AutoOpen, WithoutAutoOpenAnOperationOnAClosedPortIsCommNotOpen) {
    port->SetAutoOpen(false);
    try {
        port->PutString(std::string("X"));
        FAIL() << "no exception";
    } catch (const ECommNotOpen& e) {
        EXPECT_EQ(e.ErrorCode(), ecCommNotOpen);
    }
    EXPECT_THROW(port->AddTimerTrigger(), ECommNotOpen);
    EXPECT_FALSE(port->Open());
    EXPECT_EQ(created, 0);
}

// When the automatic open fails, its EBadId comes out of PutString itself, and the port is left
// closed.
TEST_F(AutoOpen, AnOpenThatFailsRaisesFromTheOperation) {
    TSioMemoryDispatcher::SetPortMissing(Name(12), true);
    EXPECT_THROW(port->PutString(std::string("X")), EBadId);
    TSioMemoryDispatcher::SetPortMissing(Name(12), false);
    EXPECT_FALSE(port->Open());
}

// Between BeginLoading and Loaded, SetOpen(true) only records the wish. Open() reports that wish
// even though no dispatcher exists, and Loaded performs the real open. A designing port records
// the wish too, but Loaded leaves it closed with no dispatcher.
TEST_F(AutoOpen, LoadingAndDesigningNeverOpen) {
    port->BeginLoading();
    port->SetOpen(true);
    EXPECT_TRUE(port->Open()) << "the wish is recorded";
    EXPECT_EQ(created, 0);
    EXPECT_EQ(port->Dispatcher(), nullptr);
    port->Loaded();
    EXPECT_EQ(created, 1);
    EXPECT_EQ(port->PortState(), TPortState::psOpen);

    TSioComPort designed(nullptr);
    designed.SetComNumber(13);
    UseMemoryDevice(designed);
    designed.SetDesigning(true);
    designed.SetOpen(true);
    EXPECT_EQ(designed.Dispatcher(), nullptr);
    designed.Loaded();
    EXPECT_EQ(designed.PortState(), TPortState::psClosed);
}

// An open that fails inside Loaded is not thrown. Its message goes once into the fixture's shown
// list, and the port stays closed.
TEST_F(AutoOpen, AFailedOpenAfterLoadingIsShownNotRaised) {
    TSioMemoryDispatcher::SetPortMissing(Name(12), true);
    port->BeginLoading();
    port->SetOpen(true);
    EXPECT_NO_THROW(port->Loaded());
    TSioMemoryDispatcher::SetPortMissing(Name(12), false);
    EXPECT_FALSE(port->Open());
    ASSERT_EQ(shown.size(), 1u);
    EXPECT_EQ(shown[0], "ie_BadId - Specified comport doesn't exist");
}

// Trace and log files in a fresh folder per test.
class TraceAndLog : public PortTest {
  protected:
    uint16_t Number() const override { return 14; }
    // The folder name combines the run's random seed with the test name, so each test gets its own
    // folder. remove_all drops files left by an earlier run with the same seed. Both names are
    // pointed into the folder so the relative defaults SIO.TRC and SIO.LOG are not written into
    // the working directory.
    void SetUp() override {
        PortTest::SetUp();
        dir = fs::temp_directory_path() /
              ("pelkan-port-" + std::to_string(::testing::UnitTest::GetInstance()->random_seed()) +
               "-" + ::testing::UnitTest::GetInstance()->current_test_info()->name());
        fs::remove_all(dir);
        fs::create_directories(dir);
        port->SetTraceName((dir / "SIO.TRC").string());
        port->SetLogName((dir / "SIO.LOG").string());
    }
    void TearDown() override {
        PortTest::TearDown();
        fs::remove_all(dir);
    }
    // A file counts as written only when it exists and holds at least one byte.
    bool Written(const char* name) const {
        return fs::exists(dir / name) && fs::file_size(dir / name) > 0;
    }
    fs::path dir;
};

// States set on a closed port take effect at the open, when the dispatcher's tracing and logging
// flags go on. Closing writes both files and returns both states to tlOff.
TEST_F(TraceAndLog, TracingSetWhileClosedStartsWithTheOpenAndIsWrittenAtTheClose) {
    port->SetTracing(TTraceLogState::tlOn);
    port->SetLogging(TTraceLogState::tlOn);
    port->SetOpen(true);
    EXPECT_TRUE(port->Dispatcher()->TracingOn.load());
    EXPECT_TRUE(port->Dispatcher()->DLoggingOn.load());
    port->PutString(std::string("AB"));
    port->SetOpen(false);
    EXPECT_TRUE(Written("SIO.TRC"));
    EXPECT_TRUE(Written("SIO.LOG"));
    EXPECT_EQ(port->Tracing(), TTraceLogState::tlOff);
    EXPECT_EQ(port->Logging(), TTraceLogState::tlOff);
}

// Walks the trace states on an open port. tlDump with nothing running writes nothing and leaves
// tlOff. tlPause keeps its own state but clears the dispatcher flag, and tlOn resumes from the
// pause. tlAppendAndContinue writes what was traced and reports tlOn. tlClear also reports tlOn.
// tlOff stops the trace.
TEST_F(TraceAndLog, StateTableOnAnOpenPort) {
    port->SetOpen(true);
    TSioBaseDispatcher* d = port->Dispatcher();
    port->SetTracing(TTraceLogState::tlDump);  // not running: nothing
    EXPECT_EQ(port->Tracing(), TTraceLogState::tlOff);
    EXPECT_FALSE(Written("SIO.TRC"));
    port->SetTracing(TTraceLogState::tlOn);
    EXPECT_TRUE(d->TracingOn.load());
    port->SetTracing(TTraceLogState::tlPause);
    EXPECT_EQ(port->Tracing(), TTraceLogState::tlPause);
    EXPECT_FALSE(d->TracingOn.load());
    port->SetTracing(TTraceLogState::tlOn);  // from pause: started again
    EXPECT_TRUE(d->TracingOn.load());
    port->PutString(std::string("AB"));
    port->SetTracing(TTraceLogState::tlAppendAndContinue);
    EXPECT_TRUE(Written("SIO.TRC"));
    EXPECT_EQ(port->Tracing(), TTraceLogState::tlOn);
    port->SetTracing(TTraceLogState::tlClear);
    EXPECT_EQ(port->Tracing(), TTraceLogState::tlOn);
    port->SetTracing(TTraceLogState::tlOff);
    EXPECT_EQ(port->Tracing(), TTraceLogState::tlOff);
    EXPECT_FALSE(d->TracingOn.load());
}

// A new size on a running trace restarts it at that size and keeps it on. A new size on a paused
// trace ends it, leaving tlOff.
TEST_F(TraceAndLog, ChangingTheSizeOfAPausedTraceEndsIt) {
    port->SetOpen(true);
    port->SetTracing(TTraceLogState::tlOn);
    port->SetTraceSize(500);
    EXPECT_EQ(port->Tracing(), TTraceLogState::tlOn) << "restarted";
    port->SetTracing(TTraceLogState::tlPause);
    port->SetTraceSize(600);
    EXPECT_EQ(port->Tracing(), TTraceLogState::tlOff);
}

// The setter compares the capped value with the stored one. A second 5000000 caps to the stored
// 4000000, so nothing happens. The entries added below make TraceIndex and the log queue count
// nonzero, so a restart would show as a change in them.
TEST_F(TraceAndLog, ASizeOverTheCapSetAgainDoesNotRestartTheTraceOrLog) {
    port->SetOpen(true);
    port->SetTracing(TTraceLogState::tlOn);
    port->SetLogging(TTraceLogState::tlOn);
    TSioBaseDispatcher* d = port->Dispatcher();
    port->SetTraceSize(5000000);
    port->SetLogSize(20000000);
    EXPECT_EQ(port->TraceSize(), MaxTraceSize);
    EXPECT_EQ(port->LogSize(), MaxLogSize);
    port->AddTraceEntry('R', 'x');
    port->AddStringToLog("kept");
    const uint32_t traced = d->TraceIndex;
    const int32_t logged = d->DLoggingQueue->Count();
    ASSERT_GT(traced, 0u);
    ASSERT_GT(logged, 0);
    // The same values again are the stored (capped) values: nothing changes, nothing restarts.
    port->SetTraceSize(5000000);
    port->SetLogSize(20000000);
    EXPECT_EQ(d->TraceIndex, traced) << "the trace was restarted";
    EXPECT_EQ(d->DLoggingQueue->Count(), logged) << "the dispatch log was restarted";
}

// SetComNumber on an open port closes the old dispatcher, which writes the trace and log. It then
// opens a new one on COM15, so created reaches 2. The trace and log states carry over and start on
// the new dispatcher. The triggers move with their handles, so the old data handle still removes
// its trigger.
TEST_F(TraceAndLog, ChangingThePortWhileOpenKeepsTriggersAndRestartsTraceAndLog) {
    port->SetOpen(true);
    port->SetTracing(TTraceLogState::tlOn);
    port->SetLogging(TTraceLogState::tlOn);
    const uint16_t data = port->AddDataTrigger("OK", false);
    const uint16_t timer = port->AddTimerTrigger();
    port->PutString(std::string("AB"));
    port->SetComNumber(15);
    EXPECT_TRUE(Written("SIO.TRC"));
    EXPECT_TRUE(Written("SIO.LOG"));
    ASSERT_TRUE(port->Open());
    EXPECT_EQ(created, 2);
    TSioBaseDispatcher* after = port->Dispatcher();
    EXPECT_EQ(after->DeviceName, "\\\\.\\COM15");
    EXPECT_EQ(port->Tracing(), TTraceLogState::tlOn);
    EXPECT_EQ(port->Logging(), TTraceLogState::tlOn);
    EXPECT_TRUE(after->TracingOn.load());
    EXPECT_TRUE(after->DLoggingOn.load());
    ASSERT_EQ(after->DataTriggers.size(), 1u);
    EXPECT_EQ(after->DataTriggers[0].Handle, data);
    ASSERT_EQ(after->TimerTriggers.size(), 1u);
    EXPECT_EQ(after->TimerTriggers[0].Handle, timer);
    EXPECT_NO_THROW(port->RemoveTrigger(data));
}

// port.reset destroys the open port. Destruction closes it, which writes the trace and releases
// COM14, so a fresh port can open it without EAlreadyOpen.
TEST_F(TraceAndLog, DestroyingAnOpenPortClosesItAndWritesTheTrace) {
    port->SetTracing(TTraceLogState::tlOn);
    port->SetOpen(true);
    port->PutString(std::string("AB"));
    port.reset();
    EXPECT_TRUE(Written("SIO.TRC"));
    // The device was closed: another port can open it.
    TSioComPort again(nullptr);
    again.SetComNumber(14);
    UseMemoryDevice(again);
    again.SetOpen(true);
    EXPECT_TRUE(again.Open());
}

class AssignTest : public PortTest {
  protected:
    uint16_t Number() const override { return 16; }
};

// Assign copies the settings, the open handler and the triggers from an open source, but it does
// not open the copy. created stays 1, counting only the source's open. UseEventWord stays at its
// default.
TEST_F(AssignTest, CopiesSettingsWithoutOpening) {
    port->SetBaud(9600);
    port->SetParity(TParity::pOdd);
    port->SetTraceName("X.TRC");
    port->SetSWFlowOptions(TSWFlowOptions::swfReceive);
    port->SetUseEventWord(false);
    bool opened = false;
    port->SetOnPortOpen([&](TComponent*) { opened = true; });
    port->SetOpen(true);
    const uint16_t h = port->AddTimerTrigger();

    TSioComPort copy(nullptr);
    UseMemoryDevice(copy);
    copy.Assign(port.get());
    EXPECT_FALSE(copy.Open());
    EXPECT_EQ(copy.ComNumber(), 16);
    EXPECT_EQ(copy.Baud(), 9600);
    EXPECT_EQ(copy.Parity(), TParity::pOdd);
    EXPECT_EQ(copy.TraceName(), "X.TRC");
    EXPECT_EQ(copy.SWFlowOptions(), TSWFlowOptions::swfReceive);
    EXPECT_EQ(copy.BufferFull(), port->BufferFull());
    EXPECT_TRUE(copy.UseEventWord()) << "not copied";
    EXPECT_EQ(created, 1);

    // The copied triggers go to the copy's dispatcher when it opens.
    port->SetOpen(false);
    opened = false;
    copy.SetOpen(true);
    EXPECT_TRUE(opened) << "OnPortOpen was copied";
    ASSERT_EQ(device->TimerTriggers.size(), 1u);
    EXPECT_EQ(device->TimerTriggers[0].Handle, h);

    // Assigning from a component that is not a port changes nothing, so the baud keeps its default
    // of 19200.
    TComponent other(nullptr);
    TSioComPort untouched(nullptr);
    untouched.Assign(&other);
    EXPECT_EQ(untouched.Baud(), 19200);
}

}  // namespace

namespace {

class AssignOpen : public PortTest {
  protected:
    uint16_t Number() const override { return 17; }
};

// Assigning onto an open port closes it, calling OnPortClose exactly once. The port is left closed
// with the source's baud and number, and it is not reopened on port 18.
TEST_F(AssignOpen, AnOpenTargetIsClosedAndItsUsersToldBeforeTheCopy) {
    std::vector<std::string> log;
    port->SetOnPortClose([&](TComponent*) { log.push_back("closed"); });
    port->SetOpen(true);
    TSioComPort source(nullptr);
    source.SetBaud(2400);
    source.SetComNumber(18);
    port->Assign(&source);
    EXPECT_EQ(log, (std::vector<std::string>{"closed"}));
    EXPECT_FALSE(port->Open());
    EXPECT_EQ(port->PortState(), TPortState::psClosed);
    EXPECT_EQ(port->Baud(), 2400);
    EXPECT_EQ(port->ComNumber(), 18);
}

}  // namespace
