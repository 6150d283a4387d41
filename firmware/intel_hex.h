#pragma once
// Intel HEX: the text the package builder reads and its dump writes, the
// records a package's data lines carry, and the simulator's flash image.
#include <cstdint>
#include <istream>
#include <stdexcept>
#include <string>
#include <vector>

namespace vurn {

// Record types, as in a record's type byte (a data line's sixth decoded byte).
inline constexpr std::uint8_t kHexData = 0x00;
inline constexpr std::uint8_t kHexEndOfFile = 0x01;
inline constexpr std::uint8_t kHexExtendedLinear = 0x04;

// One record, as in the file and as in a package's data line.
struct HexRecord {
    std::uint8_t type = kHexData;
    std::uint16_t address = 0;
    std::string data;
};

// A run of contiguous bytes of the image.
struct MemorySegment {
    std::uint32_t address = 0;
    std::string bytes;
};

// Sorted by address; neighbouring runs are merged, so two images with the same
// bytes at the same addresses compare equal however they were recorded.
using MemoryImage = std::vector<MemorySegment>;

bool operator==(const MemorySegment& a, const MemorySegment& b);

// Bad input, with the source name and line number in the text.
class HexFormatError : public std::runtime_error {
public:
    using std::runtime_error::runtime_error;
};

// Reads records of types 00, 01 and 04. The end-of-file record is required;
// after it only blank lines may follow. Overlapping data is refused.
MemoryImage parseIntelHex(std::istream& in, const std::string& sourceName);

// The Intel HEX check byte: the two's complement of the sum of the other bytes.
std::uint8_t recordChecksum(const HexRecord& record);

// ":LLAAAATT<data>CC", upper-case, no line end.
std::string recordText(const HexRecord& record);

// The record as the package carries it: count, address high and low, type,
// data, check byte.
std::string recordBytes(const HexRecord& record);

// Splits an image into records of at most `maxData` data bytes (1 to 255) that
// never cross a 64 KiB boundary, with an extended linear address record before
// each change of the upper 16 address bits, and the end-of-file record last.
std::vector<HexRecord> imageToRecords(const MemoryImage& image, unsigned maxData);

// Total bytes of data in the image.
std::size_t imageSize(const MemoryImage& image);

}  // namespace vurn
