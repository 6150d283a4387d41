/*
 * Models the flash as byte values plus a flag for each byte written since the last erase, with a
 * running count of the flags. The flags tell a programmed 0xFF from an erased one, and the exports
 * and the comparison rely on them.
 */
#include "flash_memory.h"

#include "intel_hex.h"

#include <algorithm>

namespace vurn {
FlashMemory::FlashMemory(std::uint32_t size) : bytes_(size, 0xFF), programmed_(size, false) {}

void FlashMemory::erase() {
    std::fill(bytes_.begin(), bytes_.end(), 0xFF);
    std::fill(programmed_.begin(), programmed_.end(), false);
    programmedCount_ = 0;
}

bool FlashMemory::write(std::uint64_t address, const std::string& data) {
    // Subtracting avoids an overflowing sum. With 0x1000 bytes, address 0xFFE takes two bytes but
    // not three.
    if (address > bytes_.size() || data.size() > bytes_.size() - address) return false;
    for (std::size_t i = 0; i < data.size(); ++i) {
        const std::size_t a = static_cast<std::size_t>(address) + i;
        bytes_[a] = static_cast<std::uint8_t>(data[i]);
        // A rewritten byte is not counted again, as holdsExactly() needs the count to equal the
        // number of set flags.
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

bool FlashMemory::holdsExactly(const std::map<std::uint32_t, std::uint8_t>& image) const {
    // As many programmed bytes as the image has, each of its bytes among
    // them: then the programmed set is the image's.
    if (image.size() != programmedCount_) return false;
    return std::all_of(image.begin(), image.end(), [this](const auto& entry) {
        // The bound is tested first, because an image address may lie beyond the vectors.
        return entry.first < bytes_.size() && programmed_[entry.first] && bytes_[entry.first] == entry.second;
    });
}

std::string FlashMemory::toIntelHex() const {
    // Runs of programmed bytes; erased gaps are left out of the file.
    MemoryImage image;
    for (std::size_t a = 0; a < bytes_.size(); ++a) {
        if (!programmed_[a]) continue;
        // A run at 0x100 with four bytes ends at 0x104: a programmed byte there extends it, one at
        // 0x105 opens a new run.
        if (image.empty() || image.back().address + image.back().bytes.size() != a)
            image.push_back({static_cast<std::uint32_t>(a), {}});
        image.back().bytes.push_back(static_cast<char>(bytes_[a]));
    }
    std::string text;
    for (const HexRecord& record : imageToRecords(image, 16)) text += recordText(record) + "\n";
    return text;
}

}  // namespace vurn
