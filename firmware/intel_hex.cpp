/*
 * Parses Intel HEX text into a sorted, merged memory image, and cuts an image back into records
 * with a text and a byte form. The parser checks each line by itself, combines its address with
 * the upper half set by the last type 04 record, and files the data in an ordered map, so records
 * may come in any address order. In the other direction imageToRecords makes the records, and
 * recordText spells out in hex what recordBytes lays down.
 */
#include "intel_hex.h"

#include "hexcodec.h"

#include <algorithm>
#include <map>

namespace vurn {
namespace {

[[noreturn]] void fail(const std::string& source, std::size_t lineNo, const std::string& why) {
    throw HexFormatError(source + ":" + std::to_string(lineNo) + ": " + why);
}

// Decodes the hex pairs after the colon; the checks on what they mean are the
// caller's.
std::string lineBytes(const std::string& text, const std::string& source, std::size_t lineNo) {
    // The caller has already found the colon, so the size is at least 1 and the subtraction cannot
    // wrap. An even count also keeps text[i + 1] inside the string.
    if ((text.size() - 1) % 2 != 0) fail(source, lineNo, "odd number of hex digits");
    std::string bytes;
    for (std::size_t i = 1; i < text.size(); i += 2) {
        const int hi = hexDigitValue(text[i]), lo = hexDigitValue(text[i + 1]);
        if (hi < 0 || lo < 0) fail(source, lineNo, "not a hex digit in \"" + text.substr(i, 2) + "\"");
        bytes.push_back(static_cast<char>(hi * 16 + lo));
    }
    return bytes;
}

}  // namespace

bool operator==(const MemorySegment& a, const MemorySegment& b) {
    return a.address == b.address && a.bytes == b.bytes;
}

std::uint8_t recordChecksum(const HexRecord& r) {
    unsigned sum = static_cast<unsigned>(r.data.size()) + (r.address >> 8) + (r.address & 0xFF) + r.type;
    for (char ch : r.data) sum += static_cast<unsigned char>(ch);
    // The final cast turns 0x100 into 0 when the sum is a multiple of 256. A type 04 record with
    // data 00 01 sums to 2 + 4 + 1 = 7 and gets F9.
    return static_cast<std::uint8_t>(0x100 - (sum & 0xFF));
}

std::string recordBytes(const HexRecord& r) {
    // The count has a single byte, so data may hold at most 255 bytes; imageToRecords keeps to
    // that.
    std::string out = {static_cast<char>(r.data.size()), static_cast<char>(r.address >> 8),
                       static_cast<char>(r.address & 0xFF), static_cast<char>(r.type)};
    out += r.data;
    out.push_back(static_cast<char>(recordChecksum(r)));
    return out;
}

std::string recordText(const HexRecord& r) {
    std::string text = ":";
    for (char ch : recordBytes(r)) text += intToHexEven(static_cast<unsigned char>(ch));
    return text;
}

MemoryImage parseIntelHex(std::istream& in, const std::string& source) {
    // Chunks keyed by absolute address; overlaps are found when they go in.
    std::map<std::uint32_t, std::string> chunks;
    // Stays in force until the next type 04 record. Starting at 0 lets a file without such records
    // fill the first 64 KiB.
    std::uint32_t upper = 0;
    bool ended = false;
    std::string line;
    std::size_t lineNo = 0;
    while (std::getline(in, line)) {
        ++lineNo;
        while (!line.empty() && (line.back() == '\r' || line.back() == ' ' || line.back() == '\t')) line.pop_back();
        if (line.empty()) continue;
        if (ended) fail(source, lineNo, "text after the end-of-file record");
        if (line[0] != ':') fail(source, lineNo, "a record must begin with ':'");
        const std::string b = lineBytes(line, source, lineNo);
        // Five bytes make a record without data: count, two address bytes, type and check. The
        // test must come before b[0] to b[3] are read.
        if (b.size() < 5) fail(source, lineNo, "record too short");
        const std::size_t count = static_cast<unsigned char>(b[0]);
        if (b.size() != count + 5)
            fail(source, lineNo, "byte count " + std::to_string(count) + " does not match the record length");
        unsigned sum = 0;
        // The check byte is part of the sum, so an intact record comes to 0 modulo 256.
        for (char ch : b) sum += static_cast<unsigned char>(ch);
        if ((sum & 0xFF) != 0) fail(source, lineNo, "checksum mismatch");

        const auto address = static_cast<std::uint16_t>((static_cast<unsigned char>(b[1]) << 8) | static_cast<unsigned char>(b[2]));
        const auto type = static_cast<std::uint8_t>(b[3]);
        const std::string data = b.substr(4, count);
        switch (type) {
        case kHexData: {
            // An empty chunk in the map would claim its address and make a later record there look
            // like an overlap.
            if (count == 0) break;
            // Ending exactly on the boundary is allowed: 16 bytes at 0xFFF0 pass, 17 do not.
            if (address + count > 0x10000u) fail(source, lineNo, "data record crosses a 64 KiB boundary");
            const std::uint32_t start = upper + address;
            const std::uint64_t end = std::uint64_t{start} + count;  // exclusive; the top record ends at 2^32
            // Chunks already in the map never overlap one another, so only the two neighbours of
            // the new one need checking: the first at or after start, and the one before it.
            auto next = chunks.lower_bound(start);
            if (next != chunks.end() && next->first < end)
                fail(source, lineNo, "data overlaps an earlier record at address " + intToHexEven(next->first));
            // With 16 bytes stored at 0x100, a record starting at 0x10F is refused and one at
            // 0x110 is accepted.
            if (next != chunks.begin()) {
                const auto prev = std::prev(next);
                if (prev->first + prev->second.size() > start)
                    fail(source, lineNo, "data overlaps an earlier record at address " + intToHexEven(start));
            }
            chunks.emplace(start, data);
            break;
        }
        case kHexEndOfFile:
            if (count != 0) fail(source, lineNo, "end-of-file record with data");
            ended = true;
            break;
        case kHexExtendedLinear:
            if (count != 2) fail(source, lineNo, "extended linear address record needs 2 data bytes");
            // The cast to unsigned comes before the shift by 16, which could overflow a signed
            // int. Data bytes 08 00 give 0x08000000.
            upper = static_cast<std::uint32_t>((static_cast<unsigned char>(data[0]) << 8) | static_cast<unsigned char>(data[1])) << 16;
            break;
        default:
            fail(source, lineNo, "unsupported record type " + intToHexEven(type) + " (only 00, 01 and 04)");
        }
    }
    // getline stops on a read error as it does at the end of the text, so this test goes first;
    // otherwise the error would be reported as a missing end record.
    if (in.bad()) throw HexFormatError(source + ": read error");
    if (!ended) fail(source, lineNo, "no end-of-file record");

    MemoryImage image;
    // The map runs in ascending address order, so a chunk can only continue the last segment: 16
    // bytes at 0x100 and 16 at 0x110 become 32 at 0x100.
    for (auto& [address, bytes] : chunks) {
        if (!image.empty() && image.back().address + image.back().bytes.size() == address)
            image.back().bytes += bytes;
        else
            image.push_back({address, std::move(bytes)});
    }
    return image;
}

std::vector<HexRecord> imageToRecords(const MemoryImage& image, unsigned maxData) {
    if (maxData == 0 || maxData > 255) throw std::invalid_argument("record size must be 1 to 255 bytes");
    std::vector<HexRecord> records;
    // Matches the parser's starting value, so data below 0x10000 needs no type 04 record ahead of
    // it.
    std::uint32_t upper = 0;
    for (const MemorySegment& seg : image) {
        std::size_t done = 0;
        while (done < seg.bytes.size()) {
            const std::uint32_t address = seg.address + static_cast<std::uint32_t>(done);
            if ((address >> 16) != upper) {
                upper = address >> 16;
                records.push_back({kHexExtendedLinear, 0,
                                   {static_cast<char>(upper >> 8), static_cast<char>(upper & 0xFF)}});
            }
            // With maxData 16 and address 0x1FFF8, only 8 bytes fit before the boundary; the next
            // round starts at 0x20000 and first emits a type 04 record for upper half 2.
            const std::size_t toBoundary = 0x10000u - (address & 0xFFFFu);
            const std::size_t n = std::min({static_cast<std::size_t>(maxData), seg.bytes.size() - done, toBoundary});
            records.push_back({kHexData, static_cast<std::uint16_t>(address & 0xFFFF), seg.bytes.substr(done, n)});
            done += n;
        }
    }
    records.push_back({kHexEndOfFile, 0, {}});
    return records;
}

std::size_t imageSize(const MemoryImage& image) {
    std::size_t n = 0;
    for (const auto& seg : image) n += seg.bytes.size();
    return n;
}

}  // namespace vurn
