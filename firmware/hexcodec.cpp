/*
 * Converts between hex text and bytes. hexToBytes passes each pair to hexToInt, which takes its
 * digits from hexDigitValue; both hexDump forms end in one loop that formats bytes with
 * intToHexEven.
 */
#include "hexcodec.h"

#include <algorithm>
#include <new>

namespace vurn {
namespace {

constexpr std::size_t kDumpCap = 32768;

}  // namespace

int hexDigitValue(char ch) {
    if (ch >= '0' && ch <= '9') return ch - '0';
    if (ch >= 'A' && ch <= 'F') return ch - 'A' + 10;
    if (ch >= 'a' && ch <= 'f') return ch - 'a' + 10;
    return -1;
}

std::int32_t hexToInt(const std::string& text) {
    std::int32_t value = 0;
    int digits = 0;
    for (char ch : text) {
        const int d = hexDigitValue(ch);
        if (d < 0) continue;
        // Seven digits reach at most 0x0FFFFFFF, so the signed value cannot overflow. Leading
        // zeros count too: "00000001" gives 0.
        if (++digits > 7) return 0;
        value = value * 16 + d;
    }
    return value;
}

std::string hexToBytes(const std::string& text) {
    std::string out;
    out.reserve(text.size() / 2);
    for (std::size_t i = 0; i + 1 < text.size(); i += 2) {
        // A character that is no digit is skipped, not refused, so "G5" becomes 0x05 and "GG"
        // becomes 0x00.
        out.push_back(static_cast<char>(hexToInt(text.substr(i, 2)) & 0xFF));
    }
    return out;
}

std::string intToHexEven(std::uint32_t value) {
    static const char kDigits[] = "0123456789ABCDEF";
    std::string s;
    do {
        s.push_back(kDigits[value & 0xF]);
        value >>= 4;
    } while (value != 0);
    // Digits are gathered lowest first, so a zero added at the end leads after the reverse: 0x1A3
    // goes "3A1", "3A10", "01A3".
    if (s.size() % 2 != 0) s.push_back('0');
    std::reverse(s.begin(), s.end());
    return s;
}

std::string hexDump(const void* bytes, std::uint16_t count) {
    std::string out;
    try {
        const std::size_t n = std::min<std::size_t>(count, kDumpCap);
        const auto* p = static_cast<const unsigned char*>(bytes);
        out.reserve(n * 3);
        for (std::size_t i = 0; i < n; ++i) {
            out += intToHexEven(p[i]);
            out.push_back(' ');
        }
    } catch (const std::bad_alloc&) {
        // The caller gets the text built so far.
    }
    return out;
}

std::string hexDump(const std::string& bytes) {
    // Longer runs than a 16-bit count can carry are cut at the dump's own cap.
    const std::size_t n = std::min<std::size_t>(bytes.size(), kDumpCap);
    return hexDump(bytes.data(), static_cast<std::uint16_t>(n));
}

}  // namespace vurn
