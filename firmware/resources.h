#pragma once
// Data carried inside the program's own file, found by name ("RC_DANE",
// "RC_VURNH"). Each program links one resource table; tools built before the
// resources exist link an empty one.
#include <cstddef>
#include <optional>
#include <string_view>

namespace vurn {

struct ResourceData {
    const unsigned char* data;
    std::size_t size;
};

std::optional<ResourceData> findResource(std::string_view name);

}  // namespace vurn
