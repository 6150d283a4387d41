#pragma once
// The shape of a DER ECDSA signature, SEQUENCE { INTEGER r, INTEGER s }, read
// the same way on every system so that "not a signature" means the same
// everywhere; the arithmetic stays with the system's cryptography.
#include <optional>
#include <string>

namespace vurn {

struct EcdsaPair {
    std::string r;  // 32 bytes, big-endian
    std::string s;
};

// r and s of a P-256 signature in strict DER (minimal lengths, positive
// integers of at most 32 significant bytes, nothing after the sequence).
std::optional<EcdsaPair> readEcdsaDer(const std::string& der);

}  // namespace vurn
