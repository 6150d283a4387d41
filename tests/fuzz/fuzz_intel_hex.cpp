// Any text as an Intel HEX file: it is refused with HexFormatError, or it
// survives build -> load -> dump -> parse with the same image (an image
// without data is refused by the reader instead).
#include "intel_hex.h"
#include "package.h"
#include "package_builder.h"

#include <cstdlib>
#include <fstream>
#include <sstream>
#include <string>
#include <unistd.h>

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const std::string text(reinterpret_cast<const char*>(data), size);
    std::istringstream in(text);
    vurn::MemoryImage image;
    try {
        image = vurn::parseIntelHex(in, "fuzz.hex");
    } catch (const vurn::HexFormatError&) {
        return 0;
    }
    const unsigned lineSize = size % 255 + 1;
    const std::string package = vurn::buildPackage(image, {"1.25", "0", "0F"}, lineSize, size);

    static const std::string path = "/tmp/vurn_fuzz_hex_" + std::to_string(::getpid()) + ".pkg";
    std::ofstream(path, std::ios::binary | std::ios::trunc) << package;
    std::unique_ptr<vurn::TLineList> lines;
    vurn::TFirmWare fw(lines);
    fw.setMessageSink([](const std::string&) {});
    // An image without a byte of data gives a package with no data record,
    // which the reader refuses: there is nothing to program.
    const bool loaded = fw.LoadPackage(path);
    if (loaded != (vurn::imageSize(image) != 0)) std::abort();
    if (!loaded) return 0;
    std::istringstream back(vurn::dumpLines(*lines));
    if (vurn::parseIntelHex(back, "dump") != image) std::abort();
    return 0;
}
