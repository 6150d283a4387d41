// Signature checks with OpenSSL's libcrypto.
#include <openssl/evp.h>
#include <openssl/err.h>
#include <openssl/pem.h>
#include <openssl/x509.h>

#include <memory>

#include "ecdsa_der.h"
#include "fingerprint_text.h"
#include "openssl_owned.h"
#include "pem_label.h"
#include "signature.h"
#include "system_crypto.h"

namespace vurn {
namespace {

using openssl::Owned;

// The key in a SubjectPublicKeyInfo that is nothing else.
Owned<EVP_PKEY> keyFromDer(const std::string& der) {
    // d2i_PUBKEY moves `at` past what it parsed, so `at` must end exactly at the end of the input.
    // With 92 bytes holding a 91-byte key it stops one short, and the key is dropped as if it had
    // not decoded.
    const auto* at = reinterpret_cast<const unsigned char*>(der.data());
    Owned<EVP_PKEY> key(d2i_PUBKEY(nullptr, &at, static_cast<long>(der.size())));
    if (key && at != reinterpret_cast<const unsigned char*>(der.data()) + der.size()) key.reset();
    return key;
}

}  // namespace

std::optional<PublicKey> readPublicKey(const std::string& pem, std::string& error) {
    error = publicKeyPemFault(pem);
    if (!error.empty()) return std::nullopt;
    // The BIO reads straight from `pem` without copying, so the string has to outlive it.
    Owned<BIO> in(BIO_new_mem_buf(pem.data(), static_cast<int>(pem.size())));
    char* rawName = nullptr;
    char* rawHeader = nullptr;
    unsigned char* rawData = nullptr;
    long length = 0;
    const bool read = in && PEM_read_bio(in.get(), &rawName, &rawHeader, &rawData, &length) == 1;
    // The raw pointers start as null, so the owners can take them whether or not the read
    // succeeded. Name and header are taken over only to be freed.
    Owned<char> name(rawName), header(rawHeader);
    Owned<unsigned char> data(rawData);
    // libcrypto queues errors per thread; entries left here could be mistaken by later code for
    // its own failure.
    ERR_clear_error();
    if (!read || length <= 0) {
        error = "not a PEM file (its base64 text does not decode)";
        return std::nullopt;
    }
    PublicKey key;
    key.der.assign(reinterpret_cast<const char*>(data.get()), static_cast<std::size_t>(length));
    const Owned<EVP_PKEY> parsed = keyFromDer(key.der);
    ERR_clear_error();
    if (!parsed) {
        error = "not a public key (its contents do not decode)";
        return std::nullopt;
    }
    // The fingerprint is taken over the file's bytes; they must be the
    // key's one DER form, so that it is the fingerprint openssl shows
    // (openssl pkey -pubin -outform DER writes the key anew).
    unsigned char* rawCanonical = nullptr;
    const int canonicalLength = i2d_PUBKEY(parsed.get(), &rawCanonical);
    const Owned<unsigned char> canonical(rawCanonical);
    // The length is tested first because a failed encoding leaves no buffer to build the string
    // from.
    if (canonicalLength <= 0 ||
        key.der != std::string(reinterpret_cast<const char*>(canonical.get()), static_cast<std::size_t>(canonicalLength))) {
        ERR_clear_error();
        error = "not a public key in its one DER form (openssl pkey -pubin -in KEY -pubout writes it so)";
        return std::nullopt;
    }
    char group[64] = {};
    std::size_t groupLength = 0;
    // The key type is asked first, so an RSA key stops there without a group lookup. OpenSSL's
    // name for P-256 is prime256v1, and groupLength is 10 for it, without the terminating NUL.
    if (EVP_PKEY_get_base_id(parsed.get()) != EVP_PKEY_EC ||
        EVP_PKEY_get_group_name(parsed.get(), group, sizeof group, &groupLength) != 1 ||
        std::string(group, groupLength) != "prime256v1") {
        ERR_clear_error();
        error = "not an ECDSA P-256 key (the only kind packages are signed with)";
        return std::nullopt;
    }
    const std::string digest = sha256Digest(key.der);
    // sha256Digest reports failure as an empty string, which must not be turned into a
    // fingerprint.
    if (digest.empty()) {
        error = "its fingerprint could not be computed";
        return std::nullopt;
    }
    key.fingerprint = fingerprintText(digest);
    return key;
}

SignatureCheck verifySignature(const PublicKey& key, const std::string& data, const std::string& signature) {
    // Only the form is checked here and the parsed numbers are dropped, since EVP_DigestVerify
    // takes the DER signature itself. Without this step a malformed signature would be reported as
    // Mismatch.
    if (!readEcdsaDer(signature)) return SignatureCheck::NotASignature;
    const Owned<EVP_PKEY> parsed = keyFromDer(key.der);
    const Owned<EVP_MD_CTX> context(EVP_MD_CTX_new());
    // Success is exactly 1: a mismatch gives 0 and other faults can give a negative value, which
    // would count as true without the comparison. A key that does not decode or a context that
    // cannot be made also ends as Mismatch.
    const bool valid =
        parsed && context &&
        EVP_DigestVerifyInit(context.get(), nullptr, EVP_sha256(), nullptr, parsed.get()) == 1 &&
        EVP_DigestVerify(context.get(), reinterpret_cast<const unsigned char*>(signature.data()), signature.size(),
                         reinterpret_cast<const unsigned char*>(data.data()), data.size()) == 1;
    ERR_clear_error();
    return valid ? SignatureCheck::Valid : SignatureCheck::Mismatch;
}

}  // namespace vurn
