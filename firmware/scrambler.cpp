/*
 * Encodes and decodes bytes with a 16-bit running key whose high byte shifts each value. Both
 * directions advance the key with the scrambled byte, so a decoder given the same starting key and
 * position follows the encoder step by step. Bytes before the start position leave the key
 * untouched.
 */
#include "scrambler.h"

#include <new>

namespace vurn {

// Adds the byte, rotates left by one bit, inverts, then swaps the two halves: key 0x1234 with byte
// 0xD2 goes through 0x1306, 0x260C and 0xD9F3 to 0xF3D9.
std::uint16_t advanceKey(std::uint16_t key, std::uint8_t c) {
    std::uint16_t k = static_cast<std::uint16_t>(key + c);
    k = static_cast<std::uint16_t>((k << 1) | (k >> 15));
    k = static_cast<std::uint16_t>(~k);
    return static_cast<std::uint16_t>((k << 8) | (k >> 8));
}

std::uint16_t scramble(const std::string& src, int start, std::string& out, std::uint16_t key) {
    out.clear();
    try {
        out.reserve(src.size());
        for (std::size_t i = 0; i < src.size(); ++i) {
            const auto p = static_cast<std::uint8_t>(src[i]);
            // Positions are 1-based and the comparison is signed, so a start of
            // 1, 0 or below encodes every byte.
            if (static_cast<long long>(i) + 1 < static_cast<long long>(start)) {
                out.push_back(static_cast<char>(p));
                continue;
            }
            // The sum wraps modulo 256: 0x41 under key 0x1234 becomes 0x41 + 0xA3 - 0x12 = 0xD2.
            const auto c = static_cast<std::uint8_t>(p + kScramblerConstant - (key >> 8));
            key = advanceKey(key, c);
            out.push_back(static_cast<char>(c));
        }
    } catch (const std::bad_alloc&) {
        return 0;
    }
    return key;
}

void unscramble(const std::string& src, int start, std::string& out, std::uint16_t key) {
    try {
        out.reserve(out.size() + src.size());
        for (std::size_t i = 0; i < src.size(); ++i) {
            const auto c = static_cast<std::uint8_t>(src[i]);
            if (static_cast<long long>(i) + 1 < static_cast<long long>(start)) {
                out.push_back(static_cast<char>(c));
                continue;
            }
            const auto p = static_cast<std::uint8_t>(c - kScramblerConstant + (key >> 8));
            key = advanceKey(key, c);
            out.push_back(static_cast<char>(p));
        }
    } catch (const std::bad_alloc&) {
        // What was decoded so far stays in `out`.
    }
}

}  // namespace vurn
