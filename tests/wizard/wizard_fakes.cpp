/*
 * Builds the bytes of a program package for tests and writes them to disk. A header, numbered data
 * records and an end record are each scrambled separately and joined, each with its key in front.
 */
#include "wizard_fakes.h"

#include <fstream>

#include "scrambler.h"

namespace vurn::testing {
namespace {

std::string scrambledUnder(std::uint16_t key, const std::string& plain) {
    std::string out;
    scramble(plain, 1, out, key);
    // The key goes low byte first: 0x1234 is stored as 0x34, 0x12.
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
    // Only the sum's low byte is kept, so adding one always spoils it.
    header.push_back(static_cast<char>(sum + (spec.spoilHeaderCheck ? 1 : 0)));
    std::string package = scrambledUnder(0x1234, header);
    int seq = 0;
    for (; seq < spec.dataLines; ++seq) {
        const unsigned address = static_cast<unsigned>(seq) * 16;
        // Record 300 has address 4800, split into 0x12 and 0xC0, while its sequence byte wraps to
        // 44.
        std::string record = {':', static_cast<char>(seq & 0xFF), 16, static_cast<char>(address >> 8),
                              static_cast<char>(address & 0xFF), 0};
        for (int i = 0; i < 16; ++i) record.push_back(static_cast<char>(seq * 7 + i));
        unsigned check = 0;
        for (std::size_t i = 2; i < record.size(); ++i) check += static_cast<unsigned char>(record[i]);
        // The sum skips the colon and sequence byte. Record 0 adds up to 136, so its check byte is
        // 120 and both make 256.
        record.push_back(static_cast<char>(0x100 - (check & 0xFF)));
        package += scrambledUnder(static_cast<std::uint16_t>(0x0BCD + seq * 257), record);
    }
    const std::string eof = {':', static_cast<char>(seq & 0xFF), 0, 0, 0, 1, static_cast<char>(0xFF)};
    return package + scrambledUnder(0x7E01, eof);
}

void writeFile(const std::string& path, const std::string& bytes) {
    std::ofstream out(path, std::ios::binary | std::ios::trunc);
    out.write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
}

}  // namespace vurn::testing
