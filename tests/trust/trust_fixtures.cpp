/*
 * Looks up key fingerprints and rewrites PEM labels, reading the fixture file again on each call.
 */
#include "trust_fixtures.h"

#include <sstream>

namespace vurn::test {

std::string fixtureFingerprint(const std::string& keyFile) {
    std::istringstream lines(fixture("fingerprints.txt"));
    for (std::string name, digest; lines >> name >> digest;)
        if (name == keyFile) return digest;
    return "";
}

std::string relabelledKey(const std::string& keyFile, const std::string& label) {
    std::string pem = fixture(keyFile);
    for (const std::string edge : {"BEGIN ", "END "}) {
        const std::size_t at = pem.find("-----" + edge + "PUBLIC KEY-----");
        // The 5 skips the dashes and 10 is the length of "PUBLIC KEY", so the dashes around the
        // label stay.
        if (at != std::string::npos) pem.replace(at + 5 + edge.size(), 10, label);
    }
    return pem;
}

}  // namespace vurn::test
