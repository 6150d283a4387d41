/*
 * Makes random access tokens and the SHA-256 by which they are looked up, both as 64 lower-case
 * hex digits. The hash is taken over the token's text, not over the 32 bytes behind it.
 */
#include "tokens.h"

#include <openssl/evp.h>
#include <openssl/rand.h>

#include <stdexcept>

namespace vurn::records {
namespace {

std::string hex(const unsigned char* bytes, std::size_t size) {
    static const char digits[] = "0123456789abcdef";
    std::string out;
    out.reserve(size * 2);
    for (std::size_t i = 0; i < size; ++i) {
        // High half first: 0xAF gives "a", then "f".
        out += digits[bytes[i] >> 4];
        out += digits[bytes[i] & 15];
    }
    return out;
}

}  // namespace

std::string newToken() {
    unsigned char bytes[32];
    // Throws rather than return a token made of unfilled bytes.
    if (RAND_bytes(bytes, sizeof bytes) != 1) throw std::runtime_error("the system gave no random bytes for a token");
    return hex(bytes, sizeof bytes);
}

std::string tokenHash(const std::string& token) {
    unsigned char digest[EVP_MAX_MD_SIZE];
    unsigned int size = 0;
    if (EVP_Digest(token.data(), token.size(), digest, &size, EVP_sha256(), nullptr) != 1)
        throw std::runtime_error("SHA-256 failed");
    return hex(digest, size);
}

}  // namespace vurn::records
