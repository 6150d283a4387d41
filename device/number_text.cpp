/*
 * Reads digits by hand, one character at a time, so signs, spaces and trailing text all fail. The
 * output is written only on success.
 */
#include "number_text.h"

namespace vurn {

bool parseDecimal(const std::string& text, std::uint32_t& out) {
    // Ten digits are enough for 4294967295 and cannot overflow the 64-bit sum; leading zeros count
    // too.
    if (text.empty() || text.size() > 10) return false;
    std::uint64_t value = 0;
    for (char ch : text) {
        if (ch < '0' || ch > '9') return false;
        value = value * 10 + static_cast<std::uint64_t>(ch - '0');
    }
    if (value > 0xFFFFFFFFull) return false;
    out = static_cast<std::uint32_t>(value);
    return true;
}

bool parseHexByte(const std::string& text, std::uint8_t& out) {
    std::string digits = text;
    // A bare "0x" keeps its prefix and fails on the 'x'; "0x1F" becomes "1F", 1 * 16 + 15 = 31.
    if (digits.size() > 2 && digits[0] == '0' && (digits[1] == 'x' || digits[1] == 'X')) digits = digits.substr(2);
    if (digits.empty() || digits.size() > 2) return false;
    unsigned value = 0;
    for (char ch : digits) {
        unsigned d;
        if (ch >= '0' && ch <= '9') d = static_cast<unsigned>(ch - '0');
        else if (ch >= 'a' && ch <= 'f') d = static_cast<unsigned>(ch - 'a' + 10);
        else if (ch >= 'A' && ch <= 'F') d = static_cast<unsigned>(ch - 'A' + 10);
        else return false;
        value = value * 16 + d;
    }
    out = static_cast<std::uint8_t>(value);
    return true;
}

}  // namespace vurn
