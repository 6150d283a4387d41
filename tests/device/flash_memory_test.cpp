/*
 * Checks the module's flash model: which bytes count as programmed, how they are written out as
 * Intel HEX, and how they compare with an image. A refused write must leave no trace, and an erase
 * must clear both the value and the programmed mark.
 */
#include "flash_memory.h"

#include <gtest/gtest.h>

using namespace vurn;

TEST(FlashMemory, IntelHexOfProgrammedBytes) {
    FlashMemory flash(0x20000);
    EXPECT_EQ(flash.toIntelHex(), ":00000001FF\n");
    ASSERT_TRUE(flash.write(0x0100, "\x01\x02"));
    // 18 bytes crossing into the second 64 KiB bank.
    ASSERT_TRUE(flash.write(0xFFF8, std::string(18, '\x11')));
    // A data record carries only 16 address bits, so the run is cut at 0x10000 into 8 and 10
    // bytes, with a type 04 record between them to set the upper half.
    EXPECT_EQ(flash.toIntelHex(),
              ":020100000102FA\n"
              ":08FFF800111111111111111179\n"
              ":020000040001F9\n"
              ":0A000000111111111111111111114C\n"
              ":00000001FF\n");
    EXPECT_EQ(flash.programmedCount(), 20u);
}

TEST(FlashMemory, WritesOutsideAreRefusedWhole) {
    FlashMemory flash(16);
    EXPECT_FALSE(flash.write(15, "ab"));
    // Cut to 32 bits, this address would become 0 and wrongly fit.
    EXPECT_FALSE(flash.write(1ull << 32, "a"));
    EXPECT_EQ(flash.programmedCount(), 0u);
    EXPECT_TRUE(flash.write(14, "ab"));
    EXPECT_EQ(flash.at(15), 'b');
    flash.erase();
    EXPECT_EQ(flash.at(15), 0xFF);
    EXPECT_FALSE(flash.programmed(15));
}

TEST(FlashMemory, HoldsExactlyAgreesWithItsContents) {
    FlashMemory flash(16);
    ASSERT_TRUE(flash.write(2, "ab"));
    using Image = std::map<std::uint32_t, std::uint8_t>;
    const struct {
        const char* name;
        Image image;
    } cases[] = {
        {"the same bytes", {{2, 'a'}, {3, 'b'}}},
        {"one byte differs", {{2, 'a'}, {3, 'c'}}},
        {"one byte missing from the flash", {{2, 'a'}, {3, 'b'}, {4, 'c'}}},
        {"one programmed byte more than the image", {{2, 'a'}}},
        {"the same count at other addresses", {{3, 'b'}, {4, 'a'}}},
        {"beyond the flash", {{2, 'a'}, {99, 'b'}}},
    };
    for (const auto& c : cases) EXPECT_EQ(flash.holdsExactly(c.image), flash.contents() == c.image) << c.name;
    // Agreement alone would also pass if both sides were false for each image.
    EXPECT_TRUE(flash.holdsExactly(cases[0].image));
}
