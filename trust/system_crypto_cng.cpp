// Digest and random numbers from the system's CNG (bcrypt.dll).
#include <windows.h>

#include <bcrypt.h>

#include <algorithm>

#include "system_crypto.h"

namespace vurn {
namespace {

bool succeeded(NTSTATUS status) { return status >= 0; }

}  // namespace

std::string sha256Digest(const std::string& data) {
    BCRYPT_ALG_HANDLE algorithm = nullptr;
    // Nothing is open yet, so this may return at once. Later failures go through `done` instead,
    // so that the handles are still closed.
    if (!succeeded(BCryptOpenAlgorithmProvider(&algorithm, BCRYPT_SHA256_ALGORITHM, nullptr, 0))) return "";
    BCRYPT_HASH_HANDLE hash = nullptr;
    std::string digest(32, '\0');
    bool done = succeeded(BCryptCreateHash(algorithm, &hash, nullptr, 0, nullptr, 0, 0));
    // BCryptHashData takes at most 4 GiB a call; packages are far smaller,
    // but the loop costs nothing.
    for (std::size_t at = 0; done && at < data.size();) {
        // The minimum is taken before the cast, so a large size is not cut to 32 bits: 2.5 GiB
        // goes in as 1, 1 and 0.5 GiB. Empty data skips the loop and still gets its proper digest.
        const ULONG part = static_cast<ULONG>(std::min<std::size_t>(data.size() - at, 1u << 30));
        done = succeeded(BCryptHashData(hash, reinterpret_cast<PUCHAR>(const_cast<char*>(data.data() + at)), part, 0));
        at += part;
    }
    done = done && succeeded(BCryptFinishHash(hash, reinterpret_cast<PUCHAR>(digest.data()), 32, 0));
    // The hash goes before the provider it was created from.
    if (hash) BCryptDestroyHash(hash);
    BCryptCloseAlgorithmProvider(algorithm, 0);
    return done ? digest : "";
}

bool systemRandomBytes(unsigned char* out, std::size_t size) {
    for (std::size_t at = 0; at < size;) {
        const ULONG part = static_cast<ULONG>(std::min<std::size_t>(size - at, 1u << 30));
        // The null algorithm handle is valid only with this flag. After a failure `out` may be
        // partly filled.
        if (!succeeded(BCryptGenRandom(nullptr, out + at, part, BCRYPT_USE_SYSTEM_PREFERRED_RNG))) return false;
        at += part;
    }
    return true;
}

}  // namespace vurn
