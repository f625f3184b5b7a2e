// Device number conversions.
#include "app/device_address.h"

#include <gtest/gtest.h>

#include <optional>
#include <string>

namespace {

std::string Narrow(const std::wstring& s) { return std::string(s.begin(), s.end()); }

TEST(DeviceAddress, OctalReading) {
    const struct {
        std::wstring text;
        int32_t def;
        int32_t value;
    } cases[] = {
        {L"", -1, 0},
        {L"0", -1, 0},
        {L"7", -1, 7},
        {L"10", -1, 8},
        {L"077", -1, 63},
        {L"107", -1, 71},
        {L"08", -1, -1},
        {L"80", 5, 5},
        {L"81", 5, 5},
        {L"1 ", -1, -1},
        {L"-1", 9, 9},
        {L"X0", 3, 3},
        {L"37777777777", 0, -1},
        {L"777", 0, 511},
    };
    for (const auto& c : cases) EXPECT_EQ(OctToInt(c.text, c.def), c.value) << Narrow(c.text);
}

// A long text is read in one pass and wraps at 32 bits as the digit-by-digit sum does: 8^11 and
// every higher power are 0 modulo 2^32, so only the last 11 digits count.
TEST(DeviceAddress, OctalReadingOfLongTexts) {
    const std::wstring tail = L"37777777777";  // 2^32 - 1
    EXPECT_EQ(OctToInt(std::wstring(100000, L'7') + tail, 0), -1);
    EXPECT_EQ(OctToInt(std::wstring(100000, L'7') + L"00000000012", 0), 10);
    EXPECT_EQ(OctToInt(std::wstring(100000, L'7') + L"8", 4), 4);
}

TEST(DeviceAddress, DeviceNumberInViewRefusesDevicesNoMonitorShows) {
    const struct {
        std::wstring text;
        bool fx;
        std::optional<int32_t> value;  // def is -5
    } cases[] = {
        {L"X000", false, 0},
        {L"XFFFFFF", false, 0xFFFFFF},
        {L"X00FFFFFF", false, 0xFFFFFF},
        {L"X1000000", false, std::nullopt},
        {L"X7FFFFFFF", false, std::nullopt},
        {L"XFFFFFFFF", false, std::nullopt},  // reads as -1, which is no device either
        {L"X000000010", false, std::nullopt},
        {L"X77777777", true, 0xFFFFFF},
        {L"X177777777", true, std::nullopt},
        {L"X17777777777", true, std::nullopt},
        {L"X" + std::wstring(26000, L'7'), true, std::nullopt},
        {L"X" + std::wstring(26000, L'Z'), false, std::nullopt},  // too long before it is read
        {L"Xzz", false, -5},
        {L"X08", true, -5},
        {L"X", false, -5},
        {L"X", true, 0},
        {L"", false, -5},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(DeviceNumberInView(c.text, c.fx, -5), c.value)
            << Narrow(c.text.substr(0, 12)) << (c.fx ? " FX" : " hex");
    }
}

TEST(DeviceAddress, HexadecimalReading) {
    const struct {
        std::wstring text;
        int32_t value;
    } cases[] = {
        {L"", -7},         {L"0", 0},          {L"9F", 159},       {L"9f", 159},
        {L"100", 256},     {L"G", -7},         {L" 1", -7},        {L"+1", -7},
        {L"FFFFFFFF", -1}, {L"100000000", -7}, {L"000000010", 16},
    };
    for (const auto& c : cases) EXPECT_EQ(HexToInt(c.text, -7), c.value) << Narrow(c.text);
}

TEST(DeviceAddress, WritingWithMinimumWidth) {
    EXPECT_EQ(IntToOct(0, 1), L"0");
    EXPECT_EQ(IntToOct(0, 3), L"000");
    EXPECT_EQ(IntToOct(8, 3), L"010");
    EXPECT_EQ(IntToOct(71, 3), L"107");
    EXPECT_EQ(IntToOct(4096, 3), L"10000");
    EXPECT_EQ(IntToOct(5, 0), L"5");
    EXPECT_EQ(IntToHex(0, 1), L"0");
    EXPECT_EQ(IntToHex(159, 3), L"09F");
    EXPECT_EQ(IntToHex(128, 1), L"80");
    EXPECT_EQ(IntToHex(0xABCDE, 3), L"ABCDE");
    EXPECT_EQ(IntToHex(-1, 3), L"FFFFFFFF");
}

TEST(DeviceAddress, IntPower) {
    EXPECT_EQ(IntPower(8, 0), 1);
    EXPECT_EQ(IntPower(8, -3), 1);
    EXPECT_EQ(IntPower(8, 1), 8);
    EXPECT_EQ(IntPower(8, 3), 512);
    EXPECT_EQ(IntPower(-2, 3), -8);
    EXPECT_EQ(IntPower(0, 0), 1);
}

TEST(DeviceAddress, BitStateIndexOfAnOffset) {
    EXPECT_EQ(BitStateIndex(0, false), 0);
    EXPECT_EQ(BitStateIndex(17, false), 17);
    EXPECT_EQ(BitStateIndex(159, false), 159);
    EXPECT_EQ(BitStateIndex(160, false), -1);
    EXPECT_EQ(BitStateIndex(-1, false), -1);
    EXPECT_EQ(BitStateIndex(7, true), 7);
    EXPECT_EQ(BitStateIndex(8, true), 16);
    EXPECT_EQ(BitStateIndex(71, true), 135);
    EXPECT_EQ(BitStateIndex(79, true), 151);
    EXPECT_EQ(BitStateIndex(80, true), -1);
}

}  // namespace
