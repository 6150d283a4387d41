#include "pem_label.h"

namespace vurn {

std::string publicKeyPemFault(const std::string& pem) {
    static const std::string kBegin = "-----BEGIN ";
    const std::size_t begin = pem.find(kBegin);
    const std::size_t end = begin == std::string::npos ? begin : pem.find("-----", begin + kBegin.size());
    if (end == std::string::npos) return "not a PEM file (no \"-----BEGIN PUBLIC KEY-----\" line)";
    const std::string label = pem.substr(begin + kBegin.size(), end - begin - kBegin.size());
    if (label == "PUBLIC KEY") return "";
    if (label.find("PRIVATE KEY") != std::string::npos)
        return "a private key, which must stay with its owner: trust its public half "
               "(openssl pkey -in KEY -pubout)";
    // The label goes into a message: only what a PEM label is made of.
    if (label.empty() || label.size() > 40 ||
        label.find_first_not_of("ABCDEFGHIJKLMNOPQRSTUVWXYZ0123456789 ") != std::string::npos)
        return "not a PEM file (no \"-----BEGIN PUBLIC KEY-----\" line)";
    return "a PEM " + label + ", not a public key";
}

}  // namespace vurn
