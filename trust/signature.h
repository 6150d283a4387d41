#pragma once
// ECDSA P-256 over SHA-256, the only signature the program knows, checked by
// the system's own cryptography (one file per system behind this header).
#include <optional>
#include <string>

namespace vurn {

// A public key as read from a PEM SubjectPublicKeyInfo file.
struct PublicKey {
    std::string der;          // the SubjectPublicKeyInfo, as the file holds it
    std::string fingerprint;  // SHA-256 of `der`, 64 lower-case hex digits
};

// Reads one PEM public key ("-----BEGIN PUBLIC KEY-----") of the P-256 curve.
// Nothing, with `error` saying why, for anything else.
std::optional<PublicKey> readPublicKey(const std::string& pem, std::string& error);

enum class SignatureCheck {
    Valid,          // made by `key` over exactly these bytes
    Mismatch,       // a signature, but not by `key` over these bytes
    NotASignature,  // the bytes are no DER ECDSA signature at all
};

// Checks a DER signature (what `openssl dgst -sha256 -sign` writes) over
// `data` under `key`.
SignatureCheck verifySignature(const PublicKey& key, const std::string& data, const std::string& signature);

}  // namespace vurn
