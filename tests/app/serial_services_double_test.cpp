// The in-memory serial services: opens that succeed or fail, lines delivered one by one, the
// time-out, and what was sent.
#include "tests/support/bridge/serial_services_double.h"

#include <gtest/gtest.h>

#include <vector>

namespace {

// The fixture makes the packet layer cut lines at CRLF. It collects every delivered line,
// terminator included, and counts time-outs.
class SerialDoubleTest : public ::testing::Test {
  protected:
    SerialDoubleTest() {
        serial.packet->SetEndCond({TPacketEndCond::ecString});
        serial.packet->SetEndString("\r\n");
        // Each delivered line is appended in arrival order, so tests can compare the whole
        // sequence.
        serial.packet->SetOnStringPacket(
            [this](DataPacketService*, const std::string& data) { lines.push_back(data); });
        serial.packet->SetOnTimeout([this](DataPacketService*) { ++timeouts; });
    }
    SerialServicesDouble serial;
    std::vector<std::string> lines;
    int timeouts = 0;
};

// ProbePort is true only for added ports. Port 0 and the never-added port 3 probe false. A port
// marked in use probes true only while in-use ports are counted. After SetCountPortsInUse(false),
// port 2 probes false and port 1 still probes true.
TEST_F(SerialDoubleTest, ProbeCountsPortsInUseOnlyWhenAsked) {
    serial.ports->AddPort(1);
    serial.ports->AddPort(2);
    serial.ports->SetPortInUse(2, true);
    EXPECT_TRUE(serial.ports->CountPortsInUse());
    EXPECT_FALSE(serial.ports->ProbePort(0));
    EXPECT_TRUE(serial.ports->ProbePort(1));
    EXPECT_TRUE(serial.ports->ProbePort(2));
    EXPECT_FALSE(serial.ports->ProbePort(3));
    serial.ports->SetCountPortsInUse(false);
    EXPECT_TRUE(serial.ports->ProbePort(1));
    EXPECT_FALSE(serial.ports->ProbePort(2));
    EXPECT_EQ(serial.ports->MakeComName(12), L"COM12");
}

// Each refused open throws PortOpenError carrying the reason shown to the user, and it leaves the
// port closed. FailNextOpen affects only the next open: the following SetOpen(true) on the same
// port succeeds.
TEST_F(SerialDoubleTest, OpenFailsForMissingBusyOrRefusedPorts) {
    serial.ports->AddPort(1);
    serial.ports->AddPort(2);
    serial.ports->SetPortInUse(2, true);
    const std::pair<uint16_t, std::wstring> failures[] = {
        {2, L"COM2 is in use by another program."},
        {3, L"COM3 does not exist on this computer."},
        {0, L"No port was chosen."},
    };
    for (const auto& [n, reason] : failures) {
        serial.port->SetComNumber(n);
        // Reaching the next line means no exception was thrown, which fails the case.
        try {
            serial.port->SetOpen(true);
            ADD_FAILURE() << n << " opened";
        } catch (const PortOpenError& e) {
            EXPECT_EQ(e.Reason(), reason) << n;
        }
        EXPECT_FALSE(serial.port->Open());
    }
    serial.port->SetComNumber(1);
    serial.port->FailNextOpen("refused");
    EXPECT_THROW(serial.port->SetOpen(true), PortOpenError);
    serial.port->SetOpen(true);
    EXPECT_TRUE(serial.port->Open());
}

// Data arriving while the port is closed and the packet disabled is dropped outright. Later, one
// burst holding two full lines and a partial "BT" yields two lines. The partial is kept and joined
// to the next burst, giving "BTRV X010\r\n".
TEST_F(SerialDoubleTest, LinesOfOneBurstArriveOneByOneWhileEnabled) {
    serial.ports->AddPort(1);
    serial.port->SetComNumber(1);
    serial.packet->Receive("READ\r\n");  // closed port, disabled packet: dropped
    serial.port->SetOpen(true);
    serial.packet->SetEnabled(true);
    serial.packet->Receive("READ\r\nCPU\r\nBT");
    serial.packet->Receive("RV X010\r\n");
    EXPECT_EQ(lines, (std::vector<std::string>{"READ\r\n", "CPU\r\n", "BTRV X010\r\n"}));
}

// Expiring the time-out discards the buffered "REA", fires the handler once and disables the
// packet. So "D\r\nCPU\r\n" received while disabled yields nothing. Only after re-enabling do
// lines flow again.
TEST_F(SerialDoubleTest, TimeOutDropsThePartialLineAndDisables) {
    serial.ports->AddPort(1);
    serial.port->SetComNumber(1);
    serial.port->SetOpen(true);
    serial.packet->SetEnabled(true);
    serial.packet->Receive("REA");
    serial.packet->ExpireTimeOut();
    EXPECT_EQ(timeouts, 1);
    EXPECT_FALSE(serial.packet->Enabled());
    serial.packet->Receive("D\r\nCPU\r\n");
    EXPECT_TRUE(lines.empty());
    serial.packet->SetEnabled(true);
    serial.packet->Receive("CPU\r\n");
    EXPECT_EQ(lines, std::vector<std::string>{"CPU\r\n"});
}

// PutString throws when the port is not open. After opening, an empty string adds nothing to
// Sent(). A 4097-character string throws and is not recorded, so only "OK\r\n" remains.
TEST_F(SerialDoubleTest, PutStringRecordsOrRaises) {
    EXPECT_THROW(serial.port->PutString("x"), SerialDoubleError);  // not open
    serial.ports->AddPort(1);
    serial.port->SetComNumber(1);
    serial.port->SetOpen(true);
    serial.port->PutString("OK\r\n");
    serial.port->PutString("");
    EXPECT_THROW(serial.port->PutString(std::string(4097, 'x')), SerialDoubleError);
    EXPECT_EQ(serial.port->Sent(), std::vector<std::string>{"OK\r\n"});
}

}  // namespace
