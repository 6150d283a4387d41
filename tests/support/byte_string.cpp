/*
 * Packs each int's low eight bits into one char, zeros included.
 */
#include "byte_string.h"

namespace vurn::test {

std::string bytes(std::initializer_list<int> values) {
    std::string out;
    for (int v : values) out.push_back(static_cast<char>(v));
    return out;
}

}  // namespace vurn::test
