#pragma once
// Hex text to bytes and back: frames are written as hex text before they are
// turned into bytes, and every frame reaches the log as a row of hex pairs.
#include <cstdint>
#include <string>

namespace vurn {

// 0 to 15 for a hex digit of either case, -1 for any other character.
int hexDigitValue(char ch);

// Value of the hex digits in `text` (other characters are ignored); 0 when
// there are none or more than seven.
std::int32_t hexToInt(const std::string& text);

// Reads `text` strictly in pairs from its start; a last single character is
// dropped.
std::string hexToBytes(const std::string& text);

// Upper-case hex digits, no leading zeros, padded with "0" to an even count.
std::string intToHexEven(std::uint32_t value);

// "AB " for every byte of the first `count` bytes (at most 32768).
std::string hexDump(const void* bytes, std::uint16_t count);
std::string hexDump(const std::string& bytes);

}  // namespace vurn
