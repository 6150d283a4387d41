#pragma once
// The module's flash as the bootloader sees it: erased bytes read 0xFF, and
// the simulator remembers which bytes were programmed so it can hand out just
// those (as a map or as Intel HEX).
#include <cstdint>
#include <map>
#include <string>
#include <vector>

namespace vurn {

class FlashMemory {
public:
    explicit FlashMemory(std::uint32_t size);

    std::uint32_t size() const { return static_cast<std::uint32_t>(bytes_.size()); }
    void erase();
    // False, and nothing written, when the run does not fit below size().
    bool write(std::uint64_t address, const std::string& data);

    std::uint8_t at(std::uint32_t address) const { return bytes_.at(address); }
    bool programmed(std::uint32_t address) const { return programmed_.at(address); }
    std::uint32_t programmedCount() const { return programmedCount_; }
    const std::vector<std::uint8_t>& image() const { return bytes_; }
    // Programmed bytes only, by address.
    std::map<std::uint32_t, std::uint8_t> contents() const;
    // contents() == image, without building the map: the fault simulation
    // asks it after every run it judges a success.
    bool holdsExactly(const std::map<std::uint32_t, std::uint8_t>& image) const;
    // Programmed bytes as Intel HEX text (16 data bytes a record, extended
    // linear address records above 64 KiB, end-of-file record last).
    std::string toIntelHex() const;

private:
    std::vector<std::uint8_t> bytes_;
    std::vector<bool> programmed_;
    std::uint32_t programmedCount_ = 0;
};

}  // namespace vurn
