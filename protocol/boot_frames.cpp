/*
 * Builds the frames sent to the bootloader and recognises its replies, keeping no state between
 * calls. Commands are filled in as hex text, decoded and scrambled, while data lines get only a
 * head before their stored bytes. The caller holds the reply pattern and later hands it to
 * matchesReply with the bytes received.
 */
#include "boot_frames.h"

#include <algorithm>
#include <cstdio>

#include "hexcodec.h"
#include "scrambler.h"

namespace vurn {

std::string keyHex(std::uint16_t key) {
    char text[8];
    std::snprintf(text, sizeof text, "%04X", key);
    return text;
}

std::string commandFrame(const char* templ, std::uint16_t key, std::uint16_t& replyKey) {
    char text[32];
    std::snprintf(text, sizeof text, templ, 0, keyHex(key).c_str());
    std::string frame;
    // Key 0x1234 in the erase template gives EEEE00123401, the six bytes counted here.
    replyKey = scramble(hexToBytes(text), 6, frame, key);
    return frame;
}

std::string replyPattern(std::uint8_t command, std::uint16_t key) {
    std::string scrambled;
    scramble(std::string(1, static_cast<char>(command)), 1, scrambled, key);
    return std::string("\xEE\xEE\x00", 3) + scrambled;
}

std::string dataLineFrame(std::uint16_t key, const std::string& storedLine) {
    char text[16];
    std::snprintf(text, sizeof text, kDataLineTemplate, "00", keyHex(key).c_str());
    return hexToBytes(text) + storedLine;
}

bool matchesReply(const std::string& pattern, const std::string& received, std::int32_t count) {
    const auto n = static_cast<std::int32_t>(pattern.size());
    count = std::min<std::int32_t>(count, static_cast<std::int32_t>(received.size()));
    // find would report an empty pattern as present, so it must fail here.
    if (n == 0 || count < n) return false;
    const std::string_view seen(received.data(), static_cast<std::size_t>(count));
    if (seen.find(pattern) != std::string_view::npos) return true;
    if (count != n) return false;
    // Only a reply that arrived on its own is compared leniently: each byte
    // may have lost bit 6 or bit 7 (not both) of the pattern byte.
    for (std::int32_t k = 0; k < n; ++k) {
        const auto p = static_cast<std::uint8_t>(pattern[k]);
        const auto q = static_cast<std::uint8_t>(seen[k]);
        const auto missing = static_cast<std::uint8_t>(p & ~q);
        // 0xEE received as 0xAE passes (0x40 missing); 0x2E fails, having lost both bits (0xC0).
        if (missing != 0x00 && missing != 0x40 && missing != 0x80) return false;
    }
    return true;
}

}  // namespace vurn
