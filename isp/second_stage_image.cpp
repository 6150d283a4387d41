#include "second_stage_image.h"

#include <array>

namespace vurn {
namespace {

constexpr std::uint16_t kVersion = 0x0105;
// Not a multiple of the 128-byte block, so the last block is a short one.
constexpr std::size_t kImageSize = 4000;
constexpr std::uint32_t kImageCrc = 0x9221717A;

// Made at compile time and stored in the tool's file like any firmware would
// be, so a damaged file shows up as a failed check.
constexpr std::array<char, kImageSize> makeImage() {
    std::array<char, kImageSize> image{};
    std::uint32_t state = 0x2545F491u;
    for (auto& byte : image) {
        state ^= state << 13;
        state ^= state >> 17;
        state ^= state << 5;
        byte = static_cast<char>(state >> 24);
    }
    return image;
}

constexpr std::array<char, kImageSize> kImage = makeImage();

}  // namespace

SecondStageImage builtinSecondStageImage() {
    return {kVersion, std::string_view(kImage.data(), kImage.size()), kImageCrc};
}

std::uint32_t crc32(std::string_view bytes) {
    std::uint32_t crc = 0xFFFFFFFFu;
    for (const char c : bytes) {
        crc ^= static_cast<std::uint8_t>(c);
        for (int bit = 0; bit < 8; ++bit) crc = (crc >> 1) ^ (0xEDB88320u & (0u - (crc & 1u)));
    }
    return ~crc;
}

}  // namespace vurn
