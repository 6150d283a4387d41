#pragma once
// Making keys and signatures, for the vendor's side (vurnpack). Offered where
// the system's cryptography library can write keys (OpenSSL on Linux); the
// Windows build says so instead.
#include <string>

namespace vurn {

struct KeyPair {
    std::string privatePem;  // PKCS #8 "PRIVATE KEY", as openssl genpkey writes it
    std::string publicPem;   // SubjectPublicKeyInfo "PUBLIC KEY"
};

// A new ECDSA P-256 key pair.
bool generateKeyPair(KeyPair& keys, std::string& error);

// The DER signature over SHA-256 of `data`, as "openssl dgst -sha256 -sign"
// writes it, with a PEM P-256 private key.
bool signBytes(const std::string& privatePem, const std::string& data, std::string& signature, std::string& error);

// Creates `path` (which must not exist) readable and writable by its owner
// only from the first byte on, and writes `bytes` into it.
bool writeOwnerOnlyFile(const std::string& path, const std::string& bytes, std::string& error);

// Overwrites a secret held in memory before it is let go.
void forgetSecret(std::string& secret);

}  // namespace vurn
