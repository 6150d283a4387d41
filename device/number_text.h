#pragma once
// Strict reading of numbers typed on a command line: the whole text must be
// the number, so "12x" or "" is refused rather than read as something else.
#include <cstdint>
#include <string>

namespace vurn {

bool parseDecimal(const std::string& text, std::uint32_t& out);
// Hex digits, with or without a leading "0x".
bool parseHexByte(const std::string& text, std::uint8_t& out);

}  // namespace vurn
