/*
 * Writes a digest as hex, two digits per byte with the high half first: 0x0A becomes "0a".
 */
#include "fingerprint_text.h"

namespace vurn {

std::string fingerprintText(const std::string& digest) {
    static const char kDigits[] = "0123456789abcdef";
    std::string text;
    text.reserve(digest.size() * 2);
    for (const unsigned char byte : digest) {
        text += kDigits[byte >> 4];
        text += kDigits[byte & 0x0F];
    }
    return text;
}

}  // namespace vurn
