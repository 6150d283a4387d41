/*
 * Moves whole files between disk and strings through binary streams, so no line ending is
 * translated, and each stream closes when its function returns.
 */
#include "files.h"

#include <fstream>
#include <iterator>

namespace vurn::test {

std::string readFile(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), {});
}

void writeFile(const std::string& path, const std::string& bytes) {
    std::ofstream out(path, std::ios::binary | std::ios::trunc);
    out.write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
}

}  // namespace vurn::test
