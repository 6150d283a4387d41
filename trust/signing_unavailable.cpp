// Windows has no key writer among its system libraries that reads and writes
// the PEM keys openssl uses; packages are signed on Linux or with openssl.
#include "signing.h"

namespace vurn {
namespace {

const char* const kNotOffered =
    "making keys and signatures is not offered in the Windows build: sign on Linux with vurnpack, or with "
    "\"openssl dgst -sha256 -sign KEY.pem -out PACKAGE.sig PACKAGE\"; vurnpack verify works here";

}  // namespace

bool generateKeyPair(KeyPair&, std::string& error) {
    error = kNotOffered;
    return false;
}

bool signBytes(const std::string&, const std::string&, std::string&, std::string& error) {
    error = kNotOffered;
    return false;
}

bool writeOwnerOnlyFile(const std::string&, const std::string&, std::string& error) {
    error = kNotOffered;
    return false;
}

void forgetSecret(std::string& secret) {
    for (char& c : secret) *static_cast<volatile char*>(&c) = 0;
    secret.clear();
}

}  // namespace vurn
