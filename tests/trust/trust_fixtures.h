#pragma once
// The fixtures in data/: packages, keys and signatures made by openssl.
#include <string>

#include "files.h"

namespace vurn::test {

std::string fixturePath(const std::string& name);
inline std::string fixture(const std::string& name) { return readFile(fixturePath(name)); }

// The fingerprint sha256sum gave for a fixture key (fingerprints.txt).
std::string fixtureFingerprint(const std::string& keyFile);

// A fixture public key file with its PEM label changed, its key kept.
std::string relabelledKey(const std::string& keyFile, const std::string& label);

}  // namespace vurn::test
