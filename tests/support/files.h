#pragma once
// Whole files in and out, as bytes.
#include <string>

namespace vurn::test {

// The file's bytes; empty when it cannot be read.
std::string readFile(const std::string& path);
// Replaces the file's contents with `bytes`.
void writeFile(const std::string& path, const std::string& bytes);

}  // namespace vurn::test
