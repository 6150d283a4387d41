#pragma once
// Writing firmware packages, and reading their lines back as records.
#include "intel_hex.h"
#include "package.h"

#include <cstdint>
#include <stdexcept>
#include <string>

namespace vurn {

struct PackageIdentity {
    std::string version;     // 1 to 10 printable characters, e.g. "1.25"
    std::string buildTime;   // decimal seconds since 1970, at most 15 characters
    std::string deviceType = "0F";
};

class PackageBuildError : public std::runtime_error {
public:
    using std::runtime_error::runtime_error;
};

// Reproducible keys for a given seed, the same on every platform and compiler.
class KeySource {
public:
    explicit KeySource(std::uint64_t seed) : state_(seed) {}
    std::uint16_t next();

private:
    std::uint64_t state_;
};

// Key (low byte first) and the scrambled header: 60 bytes. Refuses identity
// fields the reader would not give back unchanged.
std::string encodeHeader(const PackageIdentity& identity, std::uint16_t key);

// Key (low byte first), then ':', the sequence number and the record, all
// scrambled under the key.
std::string encodeLine(std::uint16_t key, std::uint8_t sequence, const HexRecord& record);

// The whole package: header, then one line per record of the image.
std::string buildPackage(const MemoryImage& image, const PackageIdentity& identity, unsigned lineSize,
                         std::uint64_t seed);

// The record a stored line carries; PackageBuildError when the line is not one
// of ours (no ':' or a wrong sequence number).
HexRecord decodeLine(const TLDane& line, std::size_t index);

// Every line as Intel HEX text, one record per text line.
std::string dumpLines(const TLineList& lines);

}  // namespace vurn
