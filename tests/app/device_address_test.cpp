// Device number conversions.
#include "app/device_address.h"

#include <gtest/gtest.h>

#include <array>
#include <optional>
#include <string>
#include <vector>

namespace {

// Copies each wide character into a char; it is used only to label failing cases, and is enough
// for the ASCII texts here.
std::string Narrow(const std::wstring& s) { return std::string(s.begin(), s.end()); }

// Empty text reads as 0, not the default, while any non-octal digit, space or sign gives the
// default. "107" is 1*64 + 0*8 + 7 = 71, and "37777777777" is 2^32 - 1, which wraps to -1 as an
// int32_t.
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
    // A digit that is not octal gives the default, however many good digits come before it.
    EXPECT_EQ(OctToInt(std::wstring(100000, L'7') + L"8", 4), 4);
}

// The letter is dropped and the rest is read in hex, or in octal in FX mode. Unreadable digits
// give def, and a value above 0xFFFFFF gives nullopt. So "X" alone gives def in hex but 0 in FX,
// because octal reads empty text as 0. "X77777777" in octal is 8^8 - 1 = 0xFFFFFF, the largest
// device accepted.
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

// Unlike octal, hex does not wrap: nine significant digits give the default. Leading zeros still
// read, so "000000010" is 16. Upper and lower case digits read alike.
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

// The width is a minimum, padded with zeros and never cut: 4096 is 8^4, so it writes as "10000"
// even at width 3. -1 is written as its 32 bits, "FFFFFFFF".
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

// A negative exponent gives 1, the same as exponent 0.
TEST(DeviceAddress, IntPower) {
    EXPECT_EQ(IntPower(8, 0), 1);
    EXPECT_EQ(IntPower(8, -3), 1);
    EXPECT_EQ(IntPower(8, 1), 8);
    EXPECT_EQ(IntPower(8, 3), 512);
    EXPECT_EQ(IntPower(-2, 3), -8);
    EXPECT_EQ(IntPower(0, 0), 1);
}

// In hex mode a row holds 16 bits and the column is 15 - bit. In FX mode a row holds 8 bits, the
// column is 7 - bit, and the index stays row * 16 + bit, so the upper 8 entries of each row go
// unused. Offset 71 in FX is row 8, bit 7, index 8 * 16 + 7 = 135. Offsets below 0 or past 159
// (hex) or 79 (FX) give nullopt.
TEST(DeviceAddress, PlaceOfAnOffset) {
    const struct {
        int64_t offset;
        bool fx;
        std::optional<GridPlace> place;  // row, bit, column, bitStates index
    } cases[] = {
        {0, false, GridPlace{0, 0, 15, 0}},
        {15, false, GridPlace{0, 15, 0, 15}},
        {17, false, GridPlace{1, 1, 14, 17}},
        {159, false, GridPlace{9, 15, 0, 159}},
        {160, false, std::nullopt},
        {-1, false, std::nullopt},
        {int64_t{1} << 40, false, std::nullopt},
        {0, true, GridPlace{0, 0, 7, 0}},
        {7, true, GridPlace{0, 7, 0, 7}},
        {8, true, GridPlace{1, 0, 7, 16}},
        {71, true, GridPlace{8, 7, 0, 135}},
        {79, true, GridPlace{9, 7, 0, 151}},
        {80, true, std::nullopt},
        {-1, true, std::nullopt},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(testing::Message() << "offset " << c.offset << (c.fx ? " FX" : " hex"));
        const std::optional<GridPlace> place = PlaceOfOffset(c.offset, c.fx);
        ASSERT_EQ(place.has_value(), c.place.has_value());
        if (!place) continue;
        EXPECT_EQ(place->row, c.place->row);
        EXPECT_EQ(place->bit, c.place->bit);
        EXPECT_EQ(place->column, c.place->column);
        EXPECT_EQ(place->index, c.place->index);
        // The changed-device display reads the entry back as the same device.
        EXPECT_EQ(OffsetOfEntry(static_cast<size_t>(place->index), c.fx), c.offset);
    }
}

TEST(DeviceAddress, EveryEntryOfTheModeIsTheDeviceOfOneOffset) {
    for (const bool fx : {false, true}) {
        // One count per bitStates entry; at() fails the test if an index falls outside the 160
        // entries.
        std::vector<int> offsets(160, 0);
        for (int64_t offset = 0; offset < SampledDeviceCount(fx); ++offset) {
            const std::optional<GridPlace> place = PlaceOfOffset(offset, fx);
            ASSERT_TRUE(place) << offset;
            ++offsets.at(static_cast<size_t>(place->index));
        }
        for (size_t index = 0; index < offsets.size(); ++index) {
            // In FX mode only the lower 8 entries of each 16-entry row belong to a device, each to
            // exactly one; the rest belong to none.
            const bool sampled = !fx || index % 16 < 8;
            EXPECT_EQ(offsets[index], sampled ? 1 : 0) << "entry " << index << (fx ? " FX" : "");
        }
    }
}

}  // namespace
