#pragma once
// The kind of a PEM file, told before any system decoder sees it, so that a
// private key or a certificate given as a trusted key is named as such.
#include <string>

namespace vurn {

// Empty when `pem` is a PEM public key; otherwise why it is not one.
std::string publicKeyPemFault(const std::string& pem);

}  // namespace vurn
