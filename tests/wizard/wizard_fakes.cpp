#include "wizard_fakes.h"

#include <fstream>

#include "scrambler.h"

namespace vurn::testing {
namespace {

std::string scrambledUnder(std::uint16_t key, const std::string& plain) {
    std::string out;
    scramble(plain, 1, out, key);
    return std::string{static_cast<char>(key & 0xFF), static_cast<char>(key >> 8)} + out;
}

std::string padded(const std::string& text, std::size_t width, char fill) {
    std::string out = text.substr(0, width);
    out.resize(width, fill);
    return out;
}

}  // namespace

std::string packageBytes(const PackageSpec& spec) {
    std::string header = padded(spec.version, 10, ' ') + padded(spec.buildTime, 15, ' ') +
                         padded(spec.deviceType, 2, ' ') + std::string(30, '\0');
    unsigned sum = 0;
    for (char c : header) sum += static_cast<unsigned char>(c);
    header.push_back(static_cast<char>(sum + (spec.spoilHeaderCheck ? 1 : 0)));
    // One data record and the end-of-file record.
    const std::string data = {':', 0, 2, 0, 0, 0, 0x12, 0x34, static_cast<char>(0x100 - 0x48)};
    const std::string eof = {':', 1, 0, 0, 0, 1, static_cast<char>(0xFF)};
    return scrambledUnder(0x1234, header) + scrambledUnder(0x0BCD, data) +
           scrambledUnder(0x7E01, eof);
}

void writeFile(const std::string& path, const std::string& bytes) {
    std::ofstream out(path, std::ios::binary | std::ios::trunc);
    out.write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
}

}  // namespace vurn::testing
