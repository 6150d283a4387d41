#pragma once
// The system's own digest and random numbers (OpenSSL on Linux, CNG on
// Windows; one file per system behind this header).
#include <cstddef>
#include <string>

namespace vurn {

// SHA-256 of `data`: 32 bytes, empty when the system could not compute it.
std::string sha256Digest(const std::string& data);

// Fills `out` with `size` bytes from the system's cryptographic generator;
// false when it gave none.
bool systemRandomBytes(unsigned char* out, std::size_t size);

}  // namespace vurn
