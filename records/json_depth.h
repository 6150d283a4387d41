#pragma once
// How deep a JSON value nests, checked without recursing further than the
// bound: writing a value out again recurses as deep as it nests, so a body
// of a few hundred thousand brackets would overflow the stack.
#include <nlohmann/json.hpp>

namespace vurn::records {

inline bool nestsAtMost(const nlohmann::json& value, int depth) {
    if (!value.is_structured()) return true;
    if (depth == 0) return false;
    for (const auto& item : value)
        if (!nestsAtMost(item, depth - 1)) return false;
    return true;
}

}  // namespace vurn::records
