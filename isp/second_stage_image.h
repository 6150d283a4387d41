#pragma once
// The second-stage image the ISP tool programs into the module, with the
// version it announces and a CRC-32 that guards it against a damaged file.
#include <cstdint>
#include <string>
#include <string_view>

namespace vurn {

struct SecondStageImage {
    std::uint16_t version;
    std::string_view bytes;
    std::uint32_t crc;
};

// The image this build of the tool carries.
SecondStageImage builtinSecondStageImage();

std::uint32_t crc32(std::string_view bytes);

inline bool imageIsIntact(const SecondStageImage& image) { return crc32(image.bytes) == image.crc; }

}  // namespace vurn
