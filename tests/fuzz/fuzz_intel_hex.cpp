// The package builder's Intel HEX reader on arbitrary text. Whatever it
// accepts must survive being written out as records and read back unchanged.
#include <cstdint>
#include <cstdlib>
#include <sstream>
#include <string>

#include "intel_hex.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    std::istringstream in(std::string(reinterpret_cast<const char*>(data), size));
    vurn::MemoryImage image;
    try {
        image = vurn::parseIntelHex(in, "fuzz");
    } catch (const vurn::HexFormatError&) {
        return 0;
    }
    const unsigned lineSize = size > 0 ? 1u + data[0] % 255u : 16u;
    std::string text;
    for (const vurn::HexRecord& record : vurn::imageToRecords(image, lineSize)) {
        if (record.data.size() > lineSize) std::abort();
        text += vurn::recordText(record) + "\n";
    }
    std::istringstream again(text);
    vurn::MemoryImage back;
    try {
        back = vurn::parseIntelHex(again, "round trip");
    } catch (const vurn::HexFormatError&) {
        std::abort();  // the writer produced text its own reader refuses
    }
    if (!(back == image) || vurn::imageSize(back) != vurn::imageSize(image)) std::abort();
    return 0;
}
