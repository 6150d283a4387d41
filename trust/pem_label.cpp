#include "pem_label.h"

#include <vector>

namespace vurn {
namespace {

const char* const kNoBeginLine = "not a PEM file (no \"-----BEGIN PUBLIC KEY-----\" line)";
const char* const kOneKeyOnly =
    "a key file holds one \"-----BEGIN PUBLIC KEY-----\" block and nothing else (blank lines aside)";

std::vector<std::string> linesOf(const std::string& text) {
    std::vector<std::string> lines;
    std::size_t at = 0;
    while (at < text.size()) {
        std::size_t end = text.find('\n', at);
        if (end == std::string::npos) end = text.size();
        std::string line = text.substr(at, end - at);
        if (!line.empty() && line.back() == '\r') line.pop_back();
        lines.push_back(std::move(line));
        at = end + 1;
    }
    return lines;
}

bool isBlank(const std::string& line) { return line.find_first_not_of(" \t") == std::string::npos; }

bool isBase64Line(const std::string& line) {
    return !line.empty() &&
           line.find_first_not_of("ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/=") ==
               std::string::npos;
}

// Why a PEM block labelled `label` is no public key; "" when it is one.
std::string labelFault(const std::string& label) {
    if (label == "PUBLIC KEY") return "";
    if (label.find("PRIVATE KEY") != std::string::npos)
        return "a private key, which must stay with its owner: trust its public half "
               "(openssl pkey -in KEY -pubout)";
    // The label goes into a message: only what a PEM label is made of.
    if (label.empty() || label.size() > 40 ||
        label.find_first_not_of("ABCDEFGHIJKLMNOPQRSTUVWXYZ0123456789 ") != std::string::npos)
        return kNoBeginLine;
    return "a PEM " + label + ", not a public key";
}

}  // namespace

std::string publicKeyPemFault(const std::string& pem) {
    // The whole file is the one block: a decoder that looks for the first
    // "-----BEGIN" anywhere, or takes the first of several blocks, would
    // trust another key than the one a person (or openssl) sees in the file.
    static const std::string kBegin = "-----BEGIN ", kDashes = "-----";
    const std::vector<std::string> lines = linesOf(pem);
    std::size_t at = 0;
    while (at < lines.size() && isBlank(lines[at])) ++at;
    if (at == lines.size()) return kNoBeginLine;
    const std::string& first = lines[at];
    if (first.rfind(kBegin, 0) != 0)
        return pem.find(kBegin) == std::string::npos ? kNoBeginLine
                                                     : std::string("not a PEM key file: text before its "
                                                                   "\"-----BEGIN\" line; ") + kOneKeyOnly;
    const std::size_t labelEnd = first.find(kDashes, kBegin.size());
    if (labelEnd == std::string::npos || labelEnd + kDashes.size() != first.size()) return kNoBeginLine;
    if (std::string fault = labelFault(first.substr(kBegin.size(), labelEnd - kBegin.size())); !fault.empty())
        return fault;
    std::size_t lineCount = 0;
    for (++at; at < lines.size() && lines[at] != "-----END PUBLIC KEY-----"; ++at, ++lineCount)
        if (!isBase64Line(lines[at]))
            return "not a PEM file (line " + std::to_string(at + 1) + " inside its key is not base64 text; " +
                   kOneKeyOnly + ")";
    if (at == lines.size()) return "not a PEM file (no \"-----END PUBLIC KEY-----\" line)";
    if (lineCount == 0) return "not a PEM file (its key is empty)";
    for (++at; at < lines.size(); ++at)
        if (!isBlank(lines[at])) return "not a PEM key file: text after its \"-----END\" line; " + std::string(kOneKeyOnly);
    return "";
}

}  // namespace vurn
