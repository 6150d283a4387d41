// Signature checks with the system's CNG (bcrypt.dll) and crypt32.dll.
#include <windows.h>

#include <bcrypt.h>
#include <wincrypt.h>

#include <algorithm>
#include <cstring>
#include <memory>

#include "ecdsa_der.h"
#include "fingerprint_text.h"
#include "pem_label.h"
#include "signature.h"
#include "system_crypto.h"

namespace vurn {
namespace {

// NTSTATUS is signed and its error and warning codes are negative, so zero and positive
// informational codes both pass.
bool succeeded(NTSTATUS status) { return status >= 0; }

// CryptDecodeObjectEx with CRYPT_DECODE_ALLOC_FLAG and no allocator of the caller's own hands out
// LocalAlloc memory, which must go back through LocalFree. The structure and the data it points to
// share that one block, so a single free releases both.
struct LocalFreeDeleter {
    void operator()(void* p) const { LocalFree(p); }
};
using DecodedKeyInfo = std::unique_ptr<CERT_PUBLIC_KEY_INFO, LocalFreeDeleter>;

// Null means nothing was imported and nothing is destroyed. Pass it by reference, as importKey
// does, since two copies would destroy the same handle.
struct KeyHandle {
    BCRYPT_KEY_HANDLE handle = nullptr;
    ~KeyHandle() {
        if (handle) BCryptDestroyKey(handle);
    }
};

DecodedKeyInfo decodeKeyInfo(const std::string& der) {
    CERT_PUBLIC_KEY_INFO* info = nullptr;
    DWORD size = 0;
    if (!CryptDecodeObjectEx(X509_ASN_ENCODING, X509_PUBLIC_KEY_INFO, reinterpret_cast<const BYTE*>(der.data()),
                             static_cast<DWORD>(der.size()), CRYPT_DECODE_ALLOC_FLAG, nullptr, &info, &size))
        return nullptr;
    return DecodedKeyInfo(info);
}

// The named curve P-256 as its parameters carry it: OBJECT IDENTIFIER
// 1.2.840.10045.3.1.7.
bool isP256(const CERT_PUBLIC_KEY_INFO& info) {
    static const unsigned char kP256[] = {0x06, 0x08, 0x2A, 0x86, 0x48, 0xCE, 0x3D, 0x03, 0x01, 0x07};
    const CRYPT_OBJID_BLOB& parameters = info.Algorithm.Parameters;
    // The length is compared before the bytes, so memcmp reads no further than cbData allows. The
    // whole encoded parameter must match, so another curve or a curve spelled out by its numbers
    // is refused.
    return info.Algorithm.pszObjId && std::strcmp(info.Algorithm.pszObjId, szOID_ECC_PUBLIC_KEY) == 0 &&
           parameters.cbData == sizeof kP256 && std::memcmp(parameters.pbData, kP256, sizeof kP256) == 0;
}

// Starts from the DER each time, so a PublicKey carries only bytes and no system handle. The curve
// is tested before the import, which keeps verifySignature to P-256 whatever key it is given.
bool importKey(const std::string& der, KeyHandle& key) {
    const DecodedKeyInfo info = decodeKeyInfo(der);
    return info && isP256(*info) && CryptImportPublicKeyInfoEx2(X509_ASN_ENCODING, info.get(), 0, nullptr, &key.handle);
}

}  // namespace

std::optional<PublicKey> readPublicKey(const std::string& pem, std::string& error) {
    // An empty text means no fault, so `error` is also empty when a key is returned.
    error = publicKeyPemFault(pem);
    if (!error.empty()) return std::nullopt;
    // The first call asks for the size, the second decodes.
    const auto decode = [&](BYTE* out, DWORD& size) {
        return CryptStringToBinaryA(pem.data(), static_cast<DWORD>(pem.size()), CRYPT_STRING_BASE64HEADER, out,
                                    &size, nullptr, nullptr) != FALSE;
    };
    PublicKey key;
    DWORD size = 0;
    // With a null buffer the call only stores the size needed; in the second call `size` goes in
    // as the capacity and comes out as the count written.
    bool decoded = decode(nullptr, size) && size > 0;
    if (decoded) {
        key.der.resize(size);
        decoded = decode(reinterpret_cast<BYTE*>(key.der.data()), size);
    }
    if (!decoded) {
        error = "not a PEM file (its base64 text does not decode)";
        return std::nullopt;
    }
    key.der.resize(size);
    const DecodedKeyInfo info = decodeKeyInfo(key.der);
    if (!info) {
        error = "not a public key (its contents do not decode)";
        return std::nullopt;
    }
    // The fingerprint is taken over the file's bytes; they must be the
    // key's one DER form, so that it is the fingerprint openssl shows
    // (openssl pkey -pubin -outform DER writes the key anew).
    BYTE* encoded = nullptr;
    DWORD encodedSize = 0;
    // Decoding may tolerate what encoding would not write, so the decoded key is encoded again and
    // compared whole. A 91-byte key with one stray byte behind it would come back as 91 bytes and
    // differ from the 92 read.
    const bool canonical =
        CryptEncodeObjectEx(X509_ASN_ENCODING, X509_PUBLIC_KEY_INFO, info.get(), CRYPT_ENCODE_ALLOC_FLAG, nullptr,
                            &encoded, &encodedSize) &&
        key.der == std::string(reinterpret_cast<const char*>(encoded), encodedSize);
    if (encoded) LocalFree(encoded);
    if (!canonical) {
        error = "not a public key in its one DER form (openssl pkey -pubin -in KEY -pubout writes it so)";
        return std::nullopt;
    }
    KeyHandle handle;
    // The import is a trial: the handle is destroyed on return and verifySignature imports again
    // from key.der. A key CNG cannot import is thus refused while the file is read, not at a later
    // check.
    if (!isP256(*info) || !importKey(key.der, handle)) {
        error = "not an ECDSA P-256 key (the only kind packages are signed with)";
        return std::nullopt;
    }
    const std::string digest = sha256Digest(key.der);
    if (digest.empty()) {
        error = "its fingerprint could not be computed";
        return std::nullopt;
    }
    key.fingerprint = fingerprintText(digest);
    return key;
}

SignatureCheck verifySignature(const PublicKey& key, const std::string& data, const std::string& signature) {
    // Only bytes that do not parse as a signature give NotASignature. The r and s from here are
    // joined without a separator, so both must be full width: a 31-byte r would pull the first
    // byte of s into its field.
    const auto pair = readEcdsaDer(signature);
    if (!pair) return SignatureCheck::NotASignature;
    // CNG takes r and s as two fixed 32-byte fields.
    std::string rs = pair->r + pair->s;
    KeyHandle handle;
    const std::string digest = sha256Digest(data);
    // The chain stops at the first failure, so the handle is used only after a successful import.
    // CNG is given the finished digest, not the data, and no padding info because ECDSA has none.
    const bool valid = !digest.empty() && importKey(key.der, handle) &&
                       succeeded(BCryptVerifySignature(handle.handle, nullptr,
                                                       reinterpret_cast<PUCHAR>(const_cast<char*>(digest.data())),
                                                       static_cast<ULONG>(digest.size()),
                                                       reinterpret_cast<PUCHAR>(rs.data()),
                                                       static_cast<ULONG>(rs.size()), 0));
    // A digest or import that failed also ends as Mismatch; Valid is reached only when each step
    // succeeded.
    return valid ? SignatureCheck::Valid : SignatureCheck::Mismatch;
}

}  // namespace vurn
