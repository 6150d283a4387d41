// Keys and signatures made with OpenSSL's libcrypto.
#include <openssl/crypto.h>
#include <openssl/ec.h>
#include <openssl/err.h>
#include <openssl/evp.h>
#include <openssl/pem.h>

#include <memory>

#include "openssl_owned.h"
#include "signing.h"

namespace vurn {
namespace {

using openssl::Owned;

// The data pointer leads into the BIO's own buffer, so the text is copied out while the BIO still
// lives.
std::string bioText(BIO* bio) {
    char* data = nullptr;
    const long length = BIO_get_mem_data(bio, &data);
    return length > 0 ? std::string(data, static_cast<std::size_t>(length)) : std::string();
}

// A key protected by a passphrase is refused rather than asked for: vurnpack
// runs in scripts, where a prompt would hang.
int noPassphrase(char*, int, int, void*) { return -1; }

bool isP256(EVP_PKEY* key) {
    char group[64] = {};
    std::size_t length = 0;
    return EVP_PKEY_get_base_id(key) == EVP_PKEY_EC &&
           EVP_PKEY_get_group_name(key, group, sizeof group, &length) == 1 &&
           std::string(group, length) == "prime256v1";
}

}  // namespace

bool generateKeyPair(KeyPair& keys, std::string& error) {
    const Owned<EVP_PKEY> key(EVP_EC_gen("P-256"));
    // The private key's text gets a BIO in OpenSSL's secure memory, the public one an ordinary
    // BIO. The copy handed out in keys.privatePem is a plain string, which forgetSecret can wipe.
    const Owned<BIO> privateOut(BIO_new(BIO_s_secmem()));
    const Owned<BIO> publicOut(BIO_new(BIO_s_mem()));
    // No cipher is given, so the private key is written unencrypted and signBytes can read it
    // without a passphrase.
    const bool made = key && privateOut && publicOut &&
                      PEM_write_bio_PrivateKey(privateOut.get(), key.get(), nullptr, nullptr, 0, nullptr, nullptr) == 1 &&
                      PEM_write_bio_PUBKEY(publicOut.get(), key.get()) == 1;
    ERR_clear_error();
    if (!made) {
        error = "the key pair could not be made";
        return false;
    }
    // `keys` is filled only once both texts were written; after a failure it keeps what it held.
    keys.privatePem = bioText(privateOut.get());
    keys.publicPem = bioText(publicOut.get());
    return true;
}

bool signBytes(const std::string& privatePem, const std::string& data, std::string& signature, std::string& error) {
    const Owned<BIO> in(BIO_new_mem_buf(privatePem.data(), static_cast<int>(privatePem.size())));
    // The callback runs only for an encrypted key, and its -1 makes the read fail. With a null
    // callback OpenSSL would prompt on the terminal.
    const Owned<EVP_PKEY> key(in ? PEM_read_bio_PrivateKey(in.get(), nullptr, noPassphrase, nullptr) : nullptr);
    ERR_clear_error();
    if (!key) {
        error = "not a PEM private key, or one protected by a passphrase (sign with "
                "\"openssl dgst -sha256 -sign KEY -out PACKAGE.sig PACKAGE\" then)";
        return false;
    }
    if (!isP256(key.get())) {
        error = "not an ECDSA P-256 key, the only kind packages are checked with";
        return false;
    }
    const Owned<EVP_MD_CTX> context(EVP_MD_CTX_new());
    std::size_t length = 0;
    const auto* bytes = reinterpret_cast<const unsigned char*>(data.data());
    // With a null output the second call only reports the largest possible size. For P-256 that is
    // 72 bytes: two integers of up to 33 bytes with 2-byte headers, plus 2 bytes for the sequence.
    bool made = context && EVP_DigestSignInit(context.get(), nullptr, EVP_sha256(), nullptr, key.get()) == 1 &&
                EVP_DigestSign(context.get(), nullptr, &length, bytes, data.size()) == 1;
    if (made) {
        signature.assign(length, '\0');
        made = EVP_DigestSign(context.get(), reinterpret_cast<unsigned char*>(signature.data()), &length, bytes,
                              data.size()) == 1;
        // DER integers vary in length, so the real signature is often 70 or 71 bytes; the unused
        // zero bytes are cut off here.
        signature.resize(length);
    }
    ERR_clear_error();
    if (!made) error = "the signature could not be made";
    return made;
}

void forgetSecret(std::string& secret) {
    // Wiping comes before clear(), which only resets the length. OPENSSL_cleanse is not optimised
    // away as a plain memset could be, and it covers the current size() bytes, so call this before
    // shortening the string.
    OPENSSL_cleanse(secret.data(), secret.size());
    secret.clear();
}

}  // namespace vurn
