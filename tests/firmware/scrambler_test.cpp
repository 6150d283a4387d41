/*
 * Checks the byte scrambler against known answers and by round trips. scramble replaces its output
 * and returns the key it ends with, while unscramble appends to its output and follows the same
 * key sequence from the scrambled bytes. Both take a start position counted from 1 and copy
 * earlier bytes unchanged without moving the key. A decoder therefore needs the same starting key
 * and start position as the encoder.
 */
#include "scrambler.h"

#include <gtest/gtest.h>

using namespace vurn;

namespace {

// Lists byte values as numbers, since a string built from a plain literal would end at its first
// zero byte.
std::string bytes(std::initializer_list<unsigned> values) {
    std::string s;
    for (unsigned v : values) s.push_back(static_cast<char>(v));
    return s;
}

// Worked out apart from this code: the first two rows by hand, the rest with a
// throw-away script written from the algorithm alone.
//   key 0x1234, byte 0x12: c = 0x12 + 0xA3 - 0x12 = 0xA3;
//   key + c = 0x12D7, rotated 0x25AE, complemented 0xDA51, swapped 0x51DA.
//   key 0x0000, byte 0x00: c = 0xA3; 0x00A3 -> 0x0146 -> 0xFEB9 -> 0xB9FE.
struct Vector {
    std::string plain;
    std::uint16_t key;
    // Position of the first scrambled byte, counted from 1; with 6, five bytes pass through.
    int start;
    std::string scrambled;
    std::uint16_t finalKey;
};

// Sums drop their carry: 0xFFFF + 0xD5 becomes 0x00D4. The four-zero row shows the chaining: after
// 0xA3 the key is 0xB9FE, so the next byte is 0xA3 - 0xB9 = 0xEA modulo 256.
const Vector kVectors[] = {
    {bytes({0x12}), 0x1234, 1, bytes({0xA3}), 0x51DA},
    {bytes({0x00}), 0x0000, 1, bytes({0xA3}), 0xB9FE},
    {bytes({0x00, 0x00, 0x00, 0x00}), 0x0000, 1, bytes({0xA3, 0xEA, 0x75, 0xA2}), 0x77FB},
    {"1.25", 0xFFFF, 1, bytes({0xD5, 0x7A, 0xC6, 0x03}), 0x3A54},
    {bytes({0xEE, 0xEE, 0x00, 0xAB, 0xCD, 0x0F}), 0xABCD, 6, bytes({0xEE, 0xEE, 0x00, 0xAB, 0xCD, 0x07}), 0x56A8},
    {bytes({0x3A, 0x00, 0x00, 0x00, 0x00, 0x01, 0xFF}), 0x8001, 1,
     bytes({0x5D, 0x61, 0x64, 0x5E, 0x60, 0x4D, 0x2D}), 0x0515},
};

TEST(Scrambler, KnownAnswers) {
    for (const Vector& v : kVectors) {
        // Old content shows that scramble overwrites its output; back below starts empty because
        // unscramble appends.
        std::string out = "stale";
        EXPECT_EQ(scramble(v.plain, v.start, out, v.key), v.finalKey);
        EXPECT_EQ(out, v.scrambled);
        std::string back;
        unscramble(v.scrambled, v.start, back, v.key);
        EXPECT_EQ(back, v.plain);
    }
    // The key advances by the scrambled byte, not the plain one, which is why a decoder can keep
    // in step.
    EXPECT_EQ(advanceKey(0x1234, 0xA3), 0x51DA);
}

TEST(Scrambler, NothingToEncodeKeepsTheKey) {
    std::string out = "old";
    EXPECT_EQ(scramble("", 1, out, 0xBEEF), 0xBEEF);
    EXPECT_EQ(out, "");
    EXPECT_EQ(scramble("abc", 4, out, 0xBEEF), 0xBEEF);
    EXPECT_EQ(out, "abc");
}

TEST(Scrambler, StartAtOrBelowOneEncodesEverything) {
    const std::string src = bytes({0x00, 0x10, 0xFF, 0x80});
    std::string ref;
    const std::uint16_t refKey = scramble(src, 1, ref, 0x4242);
    for (int start : {0, -1, -1000}) {
        std::string out;
        EXPECT_EQ(scramble(src, start, out, 0x4242), refKey) << start;
        EXPECT_EQ(out, ref) << start;
    }
}

TEST(Scrambler, RoundTripsEveryByteValueUnderManyKeys) {
    std::string all;
    for (int b = 0; b < 256; ++b) all.push_back(static_cast<char>(b));
    // Steps through 17 keys from 0 to 0xFFF0, changing both key bytes along the way.
    for (std::uint32_t key = 0; key <= 0xFFFF; key += 0x0FFF) {
        for (int start : {1, 6}) {
            std::string enc, dec;
            scramble(all, start, enc, static_cast<std::uint16_t>(key));
            unscramble(enc, start, dec, static_cast<std::uint16_t>(key));
            EXPECT_EQ(dec, all) << key << ' ' << start;
        }
    }
}

TEST(Scrambler, PassThroughBytesLeaveTheKeyAlone) {
    const std::string frame = bytes({0xEE, 0xEE, 0x00, 0x12, 0x34, 0x05, 0x77});
    std::string whole, tail;
    const std::uint16_t k1 = scramble(frame, 6, whole, 0x1234);
    // Index 5 is position 6, so the tail alone must scramble exactly as it does inside the frame.
    const std::uint16_t k2 = scramble(frame.substr(5), 1, tail, 0x1234);
    EXPECT_EQ(k1, k2);
    EXPECT_EQ(whole.substr(0, 5), frame.substr(0, 5));
    EXPECT_EQ(whole.substr(5), tail);
}

TEST(Scrambler, DecodingAPrefixGivesThePrefix) {
    std::string plain = bytes({0x3A, 0x07, 0x10});
    plain += std::string(20, '\x5A');
    std::string enc, head, all;
    scramble(plain, 1, enc, 0xC0DE);
    // Each byte depends only on the key and the bytes before it, so a line's length can be read
    // first. Here the third byte is 0x10: 16 data bytes and 4 more make the 20 that follow.
    unscramble(enc.substr(0, 3), 1, head, 0xC0DE);
    unscramble(enc, 1, all, 0xC0DE);
    EXPECT_EQ(head, all.substr(0, 3));
}

TEST(Unscramble, AppendsToWhatTheOutputHolds) {
    std::string enc;
    scramble("data", 1, enc, 7);
    std::string out = "RX:";
    unscramble(enc, 1, out, 7);
    EXPECT_EQ(out, "RX:data");
}

TEST(Unscramble, BytesBeforeTheStartAreAppendedUnchanged) {
    // Mirrors scramble, so a frame scrambled from position 6 decodes whole.
    const std::string frame = bytes({0xEE, 0xEE, 0x00, 0x12, 0x34, 0x05, 0x77});
    std::string enc;
    scramble(frame, 6, enc, 0x1234);
    std::string out = ">";
    unscramble(enc, 6, out, 0x1234);
    EXPECT_EQ(out, ">" + frame);
    // A start past the end decodes nothing and copies everything.
    std::string copy;
    unscramble(enc, 100, copy, 0x1234);
    EXPECT_EQ(copy, enc);
}

}  // namespace
