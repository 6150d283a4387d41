// The packages the fault simulation flashes, with the image each must leave
// in the module's flash.
#include <filesystem>
#include <fstream>
#include <stdexcept>
#include <unistd.h>

#include "fault_run.h"
#include "package_builder.h"

namespace vurn::fault {
namespace {

// Turns package files into test subjects that carry their lines, their info and a byte map of what
// those lines write, worked out here without the engine. Each public accessor builds its package
// on the first call and then hands out the same object, so the references stay valid while tests
// run. If loading throws, the next call tries again.
PackageUnderTest fromLines(std::string name, TFirmInfo info, TLineList lines) {
    PackageUnderTest p{std::move(name), std::move(info), std::move(lines), {}};
    if (p.lines.empty() || decodeLine(p.lines.back(), p.lines.size() - 1).type != kHexEndOfFile)
        throw std::runtime_error("the package " + p.name + " does not end with its end-of-file record");
    std::uint32_t base = 0;
    for (std::size_t i = 0; i < p.lines.size(); ++i) {
        const HexRecord record = decodeLine(p.lines[i], i);
        if (record.type == kHexExtendedLinear && record.data.size() == 2) {
            // Data bytes 00 01 give base 0x00010000. The inner cast to uint8_t keeps a byte from
            // 0x80 up from being sign-extended where char is signed.
            base = (static_cast<std::uint32_t>(static_cast<std::uint8_t>(record.data[0])) << 24) |
                   (static_cast<std::uint32_t>(static_cast<std::uint8_t>(record.data[1])) << 16);
        } else if (record.type == kHexData) {
            // If two lines write one address, the later one wins.
            for (std::size_t k = 0; k < record.data.size(); ++k)
                p.image[base + record.address + k] = static_cast<std::uint8_t>(record.data[k]);
        }
    }
    return p;
}

PackageUnderTest load(std::string name, const std::string& path) {
    std::unique_ptr<TLineList> lines;
    TFirmWare reader(lines);
    if (!reader.LoadPackage(path) || !lines) throw std::runtime_error("cannot load the package " + name);
    return fromLines(std::move(name), reader.GetInfo(), *lines);
}

}  // namespace

const PackageUnderTest& builtinPackage() {
    static const PackageUnderTest package = load("built-in", "");
    return package;
}

const PackageUnderTest& smallPackage() {
    static const PackageUnderTest package = [] {
        const MemoryImage image = {{0x0000, std::string("\x12\x34\x56\x78\x9A\xBC\xDE\xF0\x0F\x1E", 10)},
                                   {0x10000, std::string("VURN480", 7)}};
        // The reader takes a path; the file lives only while it is read.
        const auto path = std::filesystem::temp_directory_path() /
                          ("vurn_fault_small_" + std::to_string(::getpid()) + ".bin");
        // The unnamed stream ends with this statement, so the file is flushed and closed before
        // `load` opens it.
        std::ofstream(path, std::ios::binary) << buildPackage(image, {"1.25", "1765886400", "0F"}, 8, 42);
        PackageUnderTest p = load("small", path.string());
        std::filesystem::remove(path);
        return p;
    }();
    return package;
}

}  // namespace vurn::fault
