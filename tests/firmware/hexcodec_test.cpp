/*
 * Pins down the edge cases of converting between hex text, numbers and bytes, and of measuring
 * elapsed ticks across the 32-bit wrap.
 */
#include "clock.h"
#include "hexcodec.h"

#include <gtest/gtest.h>

using namespace vurn;

// Characters that are not hex digits are skipped, so "x1y2" reads as 0x12. Eight digits give 0,
// the same result as no digits at all.
TEST(HexToInt, DigitsAnywhereAndLimits) {
    struct Case { const char* text; std::int32_t want; };
    const Case cases[] = {
        {"FFFFFFF", 268435455}, {"FFFFFFFF", 0}, {"12345678", 0}, {"", 0},
        {" 7 ", 7}, {"ab", 171}, {"AB", 171}, {"x1y2", 0x12}, {"zz", 0},
    };
    for (const auto& c : cases) EXPECT_EQ(hexToInt(c.text), c.want) << '"' << c.text << '"';
}

// Pairs go by position and a blank counts as 0: "EE EE" splits into "EE", " E" and a lone "E",
// which is dropped.
TEST(HexToBytes, PairsFromTheStart) {
    EXPECT_EQ(hexToBytes(""), "");
    EXPECT_EQ(hexToBytes("A"), "");
    EXPECT_EQ(hexToBytes("12345"), std::string("\x12\x34", 2));
    EXPECT_EQ(hexToBytes("EE EE"), std::string("\xEE\x0E", 2));
    EXPECT_EQ(hexToBytes("00"), std::string(1, '\0'));
    EXPECT_EQ(hexToBytes("EEEE001234AB"), std::string("\xEE\xEE\x00\x12\x34\xAB", 6));
}

TEST(IntToHexEven, EvenWidthUpperCase) {
    EXPECT_EQ(intToHexEven(0), "00");
    EXPECT_EQ(intToHexEven(255), "FF");
    EXPECT_EQ(intToHexEven(256), "0100");
    EXPECT_EQ(intToHexEven(4095), "0FFF");
    EXPECT_EQ(intToHexEven(0xABCDEF12u), "ABCDEF12");
}

TEST(HexDump, PairsWithTrailingBlankAndCap) {
    const unsigned char three[] = {0x01, 0xAB, 0xFF};
    EXPECT_EQ(hexDump(three, 3), "01 AB FF ");
    EXPECT_EQ(hexDump(three, 0), "");
    const std::string big(40000, '\x5A');
    const std::string dump = hexDump(big.data(), 40000);
    // Input past 32768 bytes is left out; each byte kept takes three characters.
    EXPECT_EQ(dump.size(), 32768u * 3);
    EXPECT_EQ(dump.substr(0, 6), "5A 5A ");
}

TEST(Ticks, ElapsedAcrossTheWrap) {
    EXPECT_EQ(ticksSince(4294967040u, 256u), 512u);
    // Six ticks before the wrap, so sleeping 10 ms ends at tick 4.
    ManualClock clock(4294967290u);
    const std::uint32_t start = clock.tickNow();
    clock.sleepMs(10);
    EXPECT_EQ(clock.tickNow(), 4u);
    EXPECT_EQ(ticksSince(start, clock.tickNow()), 10u);
}
