#pragma once
// Frames written out byte by byte in tests.
#include <initializer_list>
#include <string>

namespace vurn::test {

std::string bytes(std::initializer_list<int> values);

}  // namespace vurn::test
