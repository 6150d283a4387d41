#include "trust_fixtures.h"

#include <sstream>

namespace vurn::test {

std::string fixturePath(const std::string& name) { return std::string(VURN_TRUST_DATA) + "/" + name; }

std::string fixtureFingerprint(const std::string& keyFile) {
    std::istringstream lines(fixture("fingerprints.txt"));
    for (std::string name, digest; lines >> name >> digest;)
        if (name == keyFile) return digest;
    return "";
}

}  // namespace vurn::test
