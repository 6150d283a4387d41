// The package reader on arbitrary files: it must refuse or load, never crash,
// and a refusal must leave the published line list untouched.
#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>
#include <unistd.h>

#include "package.h"
#include "scrambler.h"

namespace {

const std::string& scratchPath() {
    // The reader takes a path; memory-backed storage keeps each run cheap.
    static const std::string dir = std::filesystem::is_directory("/dev/shm") ? "/dev/shm" : "/tmp";
    static const std::string path = dir + "/vurn_fuzz_package_" + std::to_string(::getpid()) + ".bin";
    return path;
}

std::uint8_t decodedSum(const vurn::TLDane& line) {
    std::string decoded;
    vurn::unscramble(line.Line, 1, decoded, line.Key);
    std::uint8_t sum = 0;
    for (std::size_t i = 2; i < decoded.size(); ++i) sum = static_cast<std::uint8_t>(sum + decoded[i]);
    return sum;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    {
        std::ofstream out(scratchPath(), std::ios::binary | std::ios::trunc);
        out.write(reinterpret_cast<const char*>(data), static_cast<std::streamsize>(size));
    }
    auto lines = std::make_unique<vurn::TLineList>();
    const vurn::TLineList* before = lines.get();
    vurn::TFirmWare reader(lines);
    reader.setMessageSink([](const std::string&) {});
    bool loaded = false;
    try {
        loaded = reader.LoadPackage(scratchPath());
    } catch (const vurn::PackageError&) {
        loaded = false;
    }
    const vurn::TFirmInfo info = reader.GetInfo();
    if (!loaded) {
        if (lines.get() != before) std::abort();  // a refused package published lines
        return 0;
    }
    if (info.DeviceType != "0F" || info.Source != 0) std::abort();
    for (const vurn::TLDane& line : *lines) {
        if (line.Line.size() < 7 || decodedSum(line) != 0) std::abort();
    }
    return 0;
}
