#pragma once
// The texts that show the flash programming percentage, shared by the front
// ends so they read alike.
#include <cstdint>
#include <string>

namespace vurn {

inline std::string flashProgressCaption(std::int32_t percent) {
    return "Flash programming " + std::to_string(percent) + "% completed...";
}

inline std::string flashProgressTitle(std::int32_t percent) {
    return "FlashVurn480 " + std::to_string(percent) + "%";
}

}  // namespace vurn
