/*
 * Builds a firmware package in memory and turns its lines back into records. buildPackage draws
 * the header's key first and then one key per line from a single KeySource, so the order of the
 * draws decides the bytes a seed gives. Header and lines are stored alike: two key bytes in clear,
 * then the text scrambled under that key. decodeLine reverses encodeLine for a line already split
 * from the package, and broken rules end in a PackageBuildError.
 */
#include "package_builder.h"

#include "scrambler.h"

#include <charconv>

namespace vurn {
namespace {

std::string keyBytes(std::uint16_t key) {
    return {static_cast<char>(key & 0xFF), static_cast<char>(key >> 8)};
}

// Characters the reader's trimming or a log line would not carry unchanged.
bool printable(const std::string& s) {
    for (char ch : s) {
        const auto c = static_cast<unsigned char>(ch);
        if (c < 0x20 || c > 0x7E) return false;
    }
    return true;
}

void checkField(const std::string& value, const char* name, std::size_t width) {
    if (value.empty() || value.size() > width)
        throw PackageBuildError(std::string(name) + " must be 1 to " + std::to_string(width) + " characters");
    if (!printable(value) || value.front() == ' ' || value.back() == ' ')
        throw PackageBuildError(std::string(name) + " \"" + value +
                                "\" must be printable characters without leading or trailing blanks");
}

void checkBuildTime(const std::string& text) {
    checkField(text, "build time", 15);
    std::int64_t value = 0;
    const char* first = text.data();
    const char* last = first + text.size();
    const auto [ptr, ec] = std::from_chars(first, last, value, 10);
    // "12x" stops at the x with ptr short of last and is refused. Fifteen characters cannot
    // overflow 64 bits, so the range needs no test of its own.
    if (ec != std::errc() || ptr != last)
        throw PackageBuildError("build time \"" + text + "\" must be decimal seconds since 1970");
}

}  // namespace

// The state moves by a fixed step, so the n-th key depends only on the seed and n. The key is the
// top 16 mixed bits, and keys may repeat within a package.
std::uint16_t KeySource::next() {
    // splitmix64
    state_ += 0x9E3779B97F4A7C15ull;
    std::uint64_t z = state_;
    z = (z ^ (z >> 30)) * 0xBF58476D1CE4E5B9ull;
    z = (z ^ (z >> 27)) * 0x94D049BB133111EBull;
    return static_cast<std::uint16_t>((z ^ (z >> 31)) >> 48);
}

std::string encodeHeader(const PackageIdentity& id, std::uint16_t key) {
    checkField(id.version, "version", 10);
    checkBuildTime(id.buildTime);
    checkField(id.deviceType, "device type", 2);

    // Version fills bytes 0 to 9, build time 10 to 24, device type starts at 25, and zeros follow
    // up to 57; the check byte makes 58. The width checks must come first, because resize would
    // cut a longer field without a word.
    std::string plain = id.version;
    plain.resize(10, ' ');
    plain += id.buildTime;
    plain.resize(25, ' ');
    plain += id.deviceType;
    plain.resize(57, '\0');
    unsigned sum = 0;
    for (char ch : plain) sum += static_cast<unsigned char>(ch);
    plain.push_back(static_cast<char>(sum & 0xFF));

    std::string scrambled;
    scramble(plain, 1, scrambled, key);
    return keyBytes(key) + scrambled;
}

std::string encodeLine(std::uint16_t key, std::uint8_t sequence, const HexRecord& record) {
    if (record.data.size() > 255) throw PackageBuildError("a record holds at most 255 data bytes");
    std::string plain = {':', static_cast<char>(sequence)};
    plain += recordBytes(record);
    std::string scrambled;
    scramble(plain, 1, scrambled, key);
    return keyBytes(key) + scrambled;
}

std::string buildPackage(const MemoryImage& image, const PackageIdentity& identity, unsigned lineSize,
                         std::uint64_t seed) {
    if (lineSize < 1 || lineSize > 255) throw PackageBuildError("line size must be 1 to 255 data bytes");
    KeySource keys(seed);
    std::string package = encodeHeader(identity, keys.next());
    const std::vector<HexRecord> records = imageToRecords(image, lineSize);
    // The sequence number wraps: record 256 carries 0 again, and decodeLine compares against the
    // same low eight bits.
    for (std::size_t i = 0; i < records.size(); ++i)
        package += encodeLine(keys.next(), static_cast<std::uint8_t>(i & 0xFF), records[i]);
    return package;
}

HexRecord decodeLine(const TLDane& line, std::size_t index) {
    std::string plain;
    unscramble(line.Line, 1, plain, line.Key);
    const std::string where = "data line " + std::to_string(index + 1);
    // Seven bytes surround the data: ':', sequence, count, two for the address, type and check
    // byte. A record of 16 data bytes is thus 23 long. The minimum is tested first so plain[2] is
    // not read from a shorter line.
    if (plain.size() < 7 || plain.size() != static_cast<unsigned char>(plain[2]) + 7u)
        throw PackageBuildError(where + ": length does not match its byte count");
    if (plain[0] != ':') throw PackageBuildError(where + ": does not begin with ':'");
    if (static_cast<unsigned char>(plain[1]) != (index & 0xFF))
        throw PackageBuildError(where + ": sequence number " + std::to_string(static_cast<unsigned char>(plain[1])) +
                                ", expected " + std::to_string(index & 0xFF));
    HexRecord r;
    r.address = static_cast<std::uint16_t>((static_cast<unsigned char>(plain[3]) << 8) | static_cast<unsigned char>(plain[4]));
    r.type = static_cast<std::uint8_t>(plain[5]);
    r.data = plain.substr(6, plain.size() - 7);
    if (recordChecksum(r) != static_cast<unsigned char>(plain.back()))
        throw PackageBuildError(where + ": check byte mismatch");
    return r;
}

std::string dumpLines(const TLineList& lines) {
    std::string text;
    // The index must be the line's place in the whole list, as the sequence check depends on it.
    for (std::size_t i = 0; i < lines.size(); ++i) text += recordText(decodeLine(lines[i], i)) + "\n";
    return text;
}

}  // namespace vurn
