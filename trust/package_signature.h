#pragma once
// Whether a package file may be programmed, by its detached signature
// (<package>.sig) and the keys this PC trusts.
#include <string>

#include "package.h"
#include "trust_store.h"

namespace vurn {

struct PackageSignature {
    enum class State { NotSigned, Signed, Refused };
    State state = State::NotSigned;
    std::string signer;  // Signed: keyLabel of the trusted key that made it
    std::string reason;  // Refused: why, for the user
};

// The signature file that belongs to a package.
std::string signaturePath(const std::string& packagePath);

// Checks `bytes`, the package file's contents, against its .sig under the
// keys of `store`; an unsigned package is refused when the store takes
// signed packages only.
PackageSignature checkPackageSignature(const std::string& packagePath, const std::string& bytes,
                                       const TrustStore& store);

// The check for TFirmWare::setFileCheck.
FileCheck packageSignatureCheck(TrustStore store);

// "signed by <name> (<fingerprint>)" or "not signed" for a package read from
// a file; empty for the built-in package, which is part of the program.
std::string signatureText(const TFirmInfo& info);

}  // namespace vurn
