#pragma once
// The byte scrambler shared with the module's bootloader. Packages store their
// header and data lines scrambled with it, and boot frames carry their content
// scrambled under a key sent in clear.
#include <cstdint>
#include <string>

namespace vurn {

// One 8-bit constant added on encoding and subtracted on decoding. The module's
// bootloader and every firmware package use the same value.
inline constexpr std::uint8_t kScramblerConstant = 0xA3;

// Clears `out`, copies the bytes of `src` before 1-based position `start`
// unchanged, encodes every later byte. Returns the running key after the last
// encoded byte (the given key when nothing was encoded).
std::uint16_t scramble(const std::string& src, int start, std::string& out, std::uint16_t key);

// Appends the decoding of `src` to `out` (which is not cleared). Bytes before
// `start` are passed through and appended unchanged, like scramble does.
void unscramble(const std::string& src, int start, std::string& out, std::uint16_t key);

// One step of the key sequence, advanced with a byte in its scrambled form.
std::uint16_t advanceKey(std::uint16_t key, std::uint8_t scrambledByte);

}  // namespace vurn
