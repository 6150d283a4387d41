/*
 * Builds packages as byte strings in three steps: lay out the plain bytes, append a check byte,
 * then scramble the result behind its key. Headers and data lines both pass through
 * scrambledUnder, each with a key of its own, so finished pieces can simply be joined.
 * packageBytes does that for a header, the data lines and an end record.
 */
#include "package_writer.h"

#include "scrambler.h"

namespace vurn::test {
namespace {

// Cuts as well as pads, so an overlong field cannot shift the ones after it.
std::string padded(const std::string& text, std::size_t width, char fill) {
    std::string out = text.substr(0, width);
    out.resize(width, fill);
    return out;
}

}  // namespace

std::string scrambledUnder(std::uint16_t key, const std::string& plain) {
    std::string out;
    scramble(plain, 1, out, key);
    return std::string{static_cast<char>(key & 0xFF), static_cast<char>(key >> 8)} + out;
}

std::string headerPlain(const PackageHeader& h) {
    std::string plain = padded(h.version, 10, h.versionFill) + padded(h.buildTime, 15, ' ') +
                        padded(h.deviceType, 2, ' ') + padded(h.freeArea, 30, '\0');
    unsigned sum = 0;
    for (char ch : plain) sum += static_cast<unsigned char>(ch);
    // The check is the low byte of the sum of the 57 bytes before it.
    plain.push_back(static_cast<char>(sum + h.checkAdjust));
    return plain;
}

std::string packageHeader(const PackageHeader& header, std::uint16_t key) {
    return scrambledUnder(key, headerPlain(header));
}

std::string dataLine(std::uint16_t key, std::uint8_t seq, std::uint8_t type, std::uint16_t address,
                     const std::string& data, int checkAdjust) {
    // The length has one byte, so data must not exceed 255 bytes.
    std::string plain = {':', static_cast<char>(seq), static_cast<char>(data.size()),
                         static_cast<char>(address >> 8), static_cast<char>(address & 0xFF),
                         static_cast<char>(type)};
    plain += data;
    unsigned sum = 0;
    // Starts at the length, leaving the colon and the sequence number out of the check. For an end
    // record the sum is 1, so the check byte is 0xFF.
    for (std::size_t i = 2; i < plain.size(); ++i) sum += static_cast<unsigned char>(plain[i]);
    plain.push_back(static_cast<char>(0x100 - (sum & 0xFF) + checkAdjust));
    return scrambledUnder(key, plain);
}

std::string eofLine(std::uint16_t key, std::uint8_t seq) { return dataLine(key, seq, 0x01, 0, ""); }

std::string packageBytes(const PackageSpec& spec) {
    PackageHeader header;
    header.version = spec.version;
    header.buildTime = spec.buildTime;
    header.deviceType = spec.deviceType;
    header.checkAdjust = spec.spoilHeaderCheck ? 1 : 0;
    std::string package = packageHeader(header);
    // Declared outside the loop because the end record takes the next number: with one data line,
    // that line is 0 and the end is 1.
    int seq = 0;
    for (; seq < spec.dataLines; ++seq) {
        std::string data;
        for (int i = 0; i < 16; ++i) data.push_back(static_cast<char>(seq * 7 + i));
        package += dataLine(static_cast<std::uint16_t>(0x0BCD + seq * 257), static_cast<std::uint8_t>(seq), 0x00,
                            static_cast<std::uint16_t>(seq * 16), data);
    }
    return package + eofLine(0x7E01, static_cast<std::uint8_t>(seq));
}

}  // namespace vurn::test
