// Port enumeration on the host, over the termios device layer and pseudo-terminals: both
// switches, port 0, and the names.
#include "serial/port/port_probe.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

#include "serial/device/posix_dispatcher.h"
#include "serial/device/posix_ports.h"
#include "tests/support/pty_pair.h"

namespace {

// Sets both switches back to true and clears the device entries of ports 41 to 43 when it goes out
// of scope, so a test that fails partway does not leave altered switches or leftover paths for the
// next test.
struct Switches {
    Switches() = default;
    ~Switches() {
        ProbeThroughDispatcher = true;
        CountPortsInUse = true;
        for (uint32_t n : {41, 42, 43}) posix_ports::ClearEntry(n);
    }
};

TEST(ProbePort, UnderEverySwitchAMissingPortIsNotAvailableAndAHeldOneOnlyWhenCounted) {
    Switches restore;
    testsupport::PtyPair heldLine, freeLine;
    // Port 41 names a device that does not exist, 42 a pseudo-terminal line that holder keeps
    // open, and 43 a line nobody holds.
    posix_ports::SetDevicePath(41, "/dev/pelkan-no-such-device");
    posix_ports::SetDevicePath(42, heldLine.FarPath);
    posix_ports::SetDevicePath(43, freeLine.FarPath);
    TSioPosixDispatcher holder(nullptr);
    ASSERT_GE(holder.OpenCom(L"\\\\.\\COM42", 64, 64), 0);
    // Runs all four combinations of the two switches against the same three ports.
    for (bool through : {true, false}) {
        for (bool count : {true, false}) {
            SCOPED_TRACE(std::string(through ? "dispatcher" : "direct") +
                         (count ? ", in use counts" : ", free only"));
            ProbeThroughDispatcher = through;
            CountPortsInUse = count;
            EXPECT_FALSE(ProbePort(0));
            EXPECT_FALSE(ProbePort(41));
            EXPECT_TRUE(ProbePort(43));
            // The held port counts as available only when CountPortsInUse is on, whichever path
            // the probe takes.
            EXPECT_EQ(ProbePort(42), count);
            // A probe leaves the port free again.
            TSioPosixDispatcher other(nullptr);
            // Opening and closing COM43 here also leaves it free for the next round's probe.
            EXPECT_GE(other.OpenCom(L"\\\\.\\COM43", 64, 64), 0);
            EXPECT_GE(other.CloseCom(), 0);
        }
    }
    EXPECT_GE(holder.CloseCom(), 0);
}

TEST(MakeComName, IsComAndTheNumber) {
    EXPECT_EQ(MakeComName(3), L"COM3");
    EXPECT_EQ(MakeComName(12), L"COM12");
    EXPECT_EQ(MakeComName(0), L"COM0");
}

TEST(ComNumberOfName, IsTheNumberOfACOMNameAndNoneForAnythingElse) {
    // Matching ignores case. Anything past 65535, without digits, with trailing characters or not
    // starting with COM gives 0, the same as COM0.
    const struct {
        std::wstring name;
        uint16_t number;
    } cases[] = {
        {L"COM1", 1},         {L"com12", 12},
        {L"Com65535", 65535}, {L"COM0", 0},
        {L"COM65536", 0},     {L"COM", 0},
        {L"COMx", 0},         {L"COM1 ", 0},
        {L"LPT1", 0},         {L"\\Device\\Serial0", 0},
        {L"COM123456789", 0},
    };
    for (const auto& c : cases)
        EXPECT_EQ(ComNumberOfName(c.name), c.number) << std::string(c.name.begin(), c.name.end());
}

// The system's ports are those whose device exists (or a pseudo-terminal entry), found without
// opening any: a port another program holds is among them.
TEST(SystemPortNumbers, AreThePortsWhoseDeviceExistsNoneOpened) {
    Switches restore;
    testsupport::PtyPair heldLine;
    posix_ports::SetDevicePath(41, "/dev/pelkan-no-such-device");
    posix_ports::SetDevicePath(42, heldLine.FarPath);
    posix_ports::SetPseudoTerminal(43, "");
    TSioPosixDispatcher holder(nullptr);
    ASSERT_GE(holder.OpenCom(L"\\\\.\\COM42", 64, 64), 0);
    // Called while holder keeps COM42 open, so finding 42 shows that the listing does not depend
    // on being able to open the port.
    const std::vector<uint16_t> ports = SystemPortNumbers();
    EXPECT_EQ(std::count(ports.begin(), ports.end(), 41), 0);
    EXPECT_EQ(std::count(ports.begin(), ports.end(), 42), 1);
    EXPECT_EQ(std::count(ports.begin(), ports.end(), 43), 1);
    EXPECT_TRUE(std::is_sorted(ports.begin(), ports.end()));
    EXPECT_GE(holder.CloseCom(), 0);
}

}  // namespace
