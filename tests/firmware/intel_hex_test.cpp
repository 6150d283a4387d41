/*
 * Checks the Intel HEX reader and writer, first apart and then against each other. Text goes
 * through parse() into a memory image, a list of address and data runs, or must raise an error
 * that names its line. In the other direction imageToRecords() splits an image into records and
 * recordText() spells them out, and the last test feeds that text back to the reader.
 */
#include "intel_hex.h"

#include <gtest/gtest.h>

#include <sstream>

using namespace vurn;

namespace {

MemoryImage parse(const std::string& text) {
    // The name passed on here is the prefix that the error cases expect in front of the line
    // number.
    std::istringstream in(text);
    return parseIntelHex(in, "in.hex");
}

TEST(IntelHex, ReadsDataExtendedAddressesAndMergesNeighbours) {
    // CR LF endings and blank lines are accepted, even a blank line after the end-of-file record.
    const MemoryImage image = parse(
        ":0200040055663F\n"          // 0x00004, before the run it continues
        ":0400000001020304F2\r\n"
        "\n"
        ":02000004FFFFFC\n"          // ignored: never followed by data
        ":020000040001F9\n"
        ":03FFFD00AABBCCD0\n"        // 0x1FFFD..0x1FFFF
        ":020000040002F8\n"
        ":020000001122CB\n"          // 0x20000, continues the run above
        ":00000001FF\n\n");
    // Runs come out in address order with touching records joined, whatever their order in the
    // text: 6 bytes and 5 bytes, 11 in all.
    ASSERT_EQ(image.size(), 2u);
    EXPECT_EQ(image[0], (MemorySegment{0x0, "\x01\x02\x03\x04\x55\x66"}));
    EXPECT_EQ(image[1], (MemorySegment{0x1FFFD, "\xAA\xBB\xCC\x11\x22"}));
    EXPECT_EQ(imageSize(image), 11u);
}

TEST(IntelHex, BadInputNamesTheLine) {
    struct Case { const char* text; const char* where; const char* why; };
    const Case cases[] = {
        {"0400000001020304F2\n:00000001FF\n", "in.hex:1:", "':'"},
        {":0400000001020304F\n:00000001FF\n", "in.hex:1:", "odd"},
        {":04000000010203G4F2\n:00000001FF\n", "in.hex:1:", "hex digit"},
        {":05000000010203040F\n:00000001FF\n", "in.hex:1:", "byte count"},
        {":0400000001020304F3\n:00000001FF\n", "in.hex:1:", "checksum"},
        {":0000\n:00000001FF\n", "in.hex:1:", "too short"},
        {":020000021000EC\n:00000001FF\n", "in.hex:1:", "record type 02"},
        {":0100000001FE\n:00000001FF\n:0100000001FE\n", "in.hex:3:", "after the end-of-file"},
        {":0100000101FD\n", "in.hex:1:", "end-of-file record with data"},
        {":0100000400FB\n:00000001FF\n", "in.hex:1:", "2 data bytes"},
        {":02FFFF000102FD\n:00000001FF\n", "in.hex:1:", "64 KiB"},
        {":0400000001020304F2\n:0100020009F4\n:00000001FF\n", "in.hex:2:", "overlaps"},
        {":0100020009F4\n:0400000001020304F2\n:00000001FF\n", "in.hex:2:", "overlaps"},
        {":0400000001020304F2\n", "in.hex:1:", "no end-of-file"},
        {"", "in.hex:0:", "no end-of-file"},
    };
    for (const Case& c : cases) {
        try {
            parse(c.text);
            // Not fatal, so the remaining cases still run.
            ADD_FAILURE() << "accepted: " << c.text;
        } catch (const HexFormatError& e) {
            const std::string msg = e.what();
            // Searching from position 0 only makes this a prefix test.
            EXPECT_EQ(msg.rfind(c.where, 0), 0u) << msg;
            EXPECT_NE(msg.find(c.why), std::string::npos) << msg;
        }
    }
}

TEST(IntelHex, RecordsNeverCrossA64KiBBoundary) {
    const MemoryImage image = {{0x0FFF0, std::string(0x30, '\x11')}, {0x30000, std::string(5, '\x22')}};
    const std::vector<HexRecord> r = imageToRecords(image, 0x20);
    // 0xFFF0: 16 bytes up to the boundary; then the upper address 1, 32 bytes;
    // then upper 3 for the second run; then end of file.
    ASSERT_EQ(r.size(), 6u);
    EXPECT_EQ(r[0].address, 0xFFF0);
    EXPECT_EQ(r[0].data.size(), 16u);
    EXPECT_EQ(r[1].type, kHexExtendedLinear);
    EXPECT_EQ(r[1].data, std::string("\x00\x01", 2));
    EXPECT_EQ(r[2].address, 0x0000);
    EXPECT_EQ(r[2].data.size(), 32u);
    EXPECT_EQ(r[3].data, std::string("\x00\x03", 2));
    EXPECT_EQ(r[4].data, std::string(5, '\x22'));
    EXPECT_EQ(r[5].type, kHexEndOfFile);
    EXPECT_EQ(recordText(r[5]), ":00000001FF");
    // A limit of zero data bytes per record could make no progress, so it is refused.
    EXPECT_THROW(imageToRecords(image, 0), std::invalid_argument);
}

TEST(IntelHex, RecordTextReadsBackAsTheSameImage) {
    // The data holds the codes of NUL, ':', CR and LF, which must survive as hex digits. The
    // explicit length keeps the leading zero byte from ending the string.
    MemoryImage image = {{0x12345, std::string("\x00\xFF\x3A\x0D\x0A", 5)}};
    std::string text;
    // At 2 bytes a record the 5 bytes become records of 2, 2 and 1, which the reader must join
    // into one run again.
    for (const HexRecord& r : imageToRecords(image, 2)) text += recordText(r) + "\n";
    EXPECT_EQ(parse(text), image);
}

}  // namespace
