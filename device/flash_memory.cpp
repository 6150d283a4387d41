#include "flash_memory.h"

#include "hexcodec.h"

#include <algorithm>

namespace vurn {
namespace {

// One Intel HEX record as text, checksum included.
std::string hexRecord(std::uint8_t type, std::uint16_t address, const std::string& data) {
    std::string bytes;
    bytes.push_back(static_cast<char>(data.size()));
    bytes.push_back(static_cast<char>(address >> 8));
    bytes.push_back(static_cast<char>(address & 0xFF));
    bytes.push_back(static_cast<char>(type));
    bytes += data;
    unsigned sum = 0;
    for (unsigned char b : bytes) sum += b;
    bytes.push_back(static_cast<char>((0x100 - (sum & 0xFF)) & 0xFF));
    std::string line = ":";
    for (unsigned char b : bytes) {
        const std::string pair = intToHexEven(b);
        line += pair;
    }
    return line + "\n";
}

}  // namespace

FlashMemory::FlashMemory(std::uint32_t size) : bytes_(size, 0xFF), programmed_(size, false) {}

void FlashMemory::erase() {
    std::fill(bytes_.begin(), bytes_.end(), 0xFF);
    std::fill(programmed_.begin(), programmed_.end(), false);
    programmedCount_ = 0;
}

bool FlashMemory::write(std::uint64_t address, const std::string& data) {
    if (address > bytes_.size() || data.size() > bytes_.size() - address) return false;
    for (std::size_t i = 0; i < data.size(); ++i) {
        const std::size_t a = static_cast<std::size_t>(address) + i;
        bytes_[a] = static_cast<std::uint8_t>(data[i]);
        if (!programmed_[a]) {
            programmed_[a] = true;
            ++programmedCount_;
        }
    }
    return true;
}

std::map<std::uint32_t, std::uint8_t> FlashMemory::contents() const {
    std::map<std::uint32_t, std::uint8_t> out;
    for (std::size_t a = 0; a < bytes_.size(); ++a) {
        if (programmed_[a]) out.emplace(static_cast<std::uint32_t>(a), bytes_[a]);
    }
    return out;
}

std::string FlashMemory::toIntelHex() const {
    std::string text;
    std::uint32_t upper = 0;
    std::size_t a = 0;
    while (a < bytes_.size()) {
        if (!programmed_[a]) {
            ++a;
            continue;
        }
        const auto address = static_cast<std::uint32_t>(a);
        if ((address >> 16) != upper) {
            upper = address >> 16;
            std::string base;
            base.push_back(static_cast<char>(upper >> 8));
            base.push_back(static_cast<char>(upper & 0xFF));
            text += hexRecord(0x04, 0, base);
        }
        // A record stops at a gap, after 16 bytes, or at a 64 KiB boundary.
        std::string data;
        while (a < bytes_.size() && programmed_[a] && data.size() < 16 &&
               (data.empty() || (a & 0xFFFF) != 0)) {
            data.push_back(static_cast<char>(bytes_[a]));
            ++a;
        }
        text += hexRecord(0x00, static_cast<std::uint16_t>(address & 0xFFFF), data);
    }
    return text + hexRecord(0x01, 0, "");
}

}  // namespace vurn
