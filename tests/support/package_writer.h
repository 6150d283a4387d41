#pragma once
// Packages put together straight from the format with the scrambler alone,
// so the readers are checked against the layout and the package builder is
// checked by them rather than by itself.
#include <cstdint>
#include <string>

namespace vurn::test {

// `plain` scrambled under `key`, after the key's two bytes (low byte first):
// a header or a data line as the file stores it.
std::string scrambledUnder(std::uint16_t key, const std::string& plain);

struct PackageHeader {
    std::string version = "1.25";
    std::string buildTime = "1700000000";
    std::string deviceType = "0F";
    std::string freeArea = std::string(30, '\0');
    char versionFill = ' ';
    int checkAdjust = 0;  // added to the correct check byte
};

// The header's 58 plain bytes: the fields padded to their widths, then the
// check byte.
std::string headerPlain(const PackageHeader& header);
std::string packageHeader(const PackageHeader& header = {}, std::uint16_t key = 0x1234);

// One data line holding an Intel HEX record; `checkAdjust` spoils its check.
std::string dataLine(std::uint16_t key, std::uint8_t seq, std::uint8_t type, std::uint16_t address,
                     const std::string& data, int checkAdjust = 0);
std::string eofLine(std::uint16_t key, std::uint8_t seq);

// A whole small package: the header, `dataLines` records of 16 bytes, the
// end record.
struct PackageSpec {
    std::string version = "1.25";
    std::string buildTime = "1700000000";
    std::string deviceType = "0F";
    bool spoilHeaderCheck = false;
    int dataLines = 1;
};
std::string packageBytes(const PackageSpec& spec);

}  // namespace vurn::test
