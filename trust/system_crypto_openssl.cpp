/*
 * Computes digests and random bytes with one libcrypto call each, turning failure into an empty
 * string or false and clearing the thread's error queue after a failed call.
 */
#include <openssl/err.h>
#include <openssl/evp.h>
#include <openssl/rand.h>

#include <climits>

#include "system_crypto.h"

namespace vurn {

std::string sha256Digest(const std::string& data) {
    unsigned char digest[EVP_MAX_MD_SIZE];
    unsigned int length = 0;
    if (EVP_Digest(data.data(), data.size(), digest, &length, EVP_sha256(), nullptr) != 1) {
        ERR_clear_error();
        return "";
    }
    return std::string(reinterpret_cast<const char*>(digest), length);
}

bool systemRandomBytes(unsigned char* out, std::size_t size) {
    // RAND_bytes counts in int, so a larger size is refused.
    if (size > INT_MAX) return false;
    if (RAND_bytes(out, static_cast<int>(size)) == 1) return true;
    ERR_clear_error();
    return false;
}

}  // namespace vurn
