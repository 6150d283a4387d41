/*
 * Rewrites a string byte by byte as printable ASCII, doubling backslashes so that an escape in the
 * result cannot be mistaken for the same characters in the input.
 */
#include "escaped_bytes.h"

namespace vurn {

std::string escapedBytes(const std::string& bytes) {
    static const char kDigits[] = "0123456789ABCDEF";
    std::string out;
    out.reserve(bytes.size());
    for (const char ch : bytes) {
        // Where char is signed, a byte such as 0xE9 would be negative and index kDigits out of
        // range without this cast.
        const auto byte = static_cast<unsigned char>(ch);
        if (byte == '\\') {
            out += "\\\\";
        } else if (byte >= 0x20 && byte < 0x7F) {
            out.push_back(ch);
        } else {
            out += "\\x";
            out.push_back(kDigits[byte >> 4]);
            out.push_back(kDigits[byte & 0x0F]);
        }
    }
    return out;
}

}  // namespace vurn
