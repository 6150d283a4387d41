// Any bytes given as a package file: the reader must answer true, false or
// PackageError, and whatever it accepts must hold only whole, checked lines.
#include "package.h"
#include "package_builder.h"
#include "scrambler.h"

#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <string>
#include <unistd.h>

namespace {

const std::string& scratchPath() {
    // A memory-backed folder where there is one: the reader only takes paths.
    static const std::string dir = ::access("/dev/shm", W_OK) == 0 ? "/dev/shm" : "/tmp";
    static const std::string path = dir + "/vurn_fuzz_reader_" + std::to_string(::getpid()) + ".pkg";
    return path;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    {
        std::ofstream out(scratchPath(), std::ios::binary | std::ios::trunc);
        out.write(reinterpret_cast<const char*>(data), static_cast<std::streamsize>(size));
    }
    std::unique_ptr<vurn::TLineList> lines;
    vurn::TFirmWare fw(lines);
    fw.setMessageSink([](const std::string&) {});
    bool accepted = false;
    try {
        accepted = fw.LoadPackage(scratchPath());
    } catch (const vurn::PackageError&) {
        return 0;
    }
    if (!accepted) {
        if (lines) std::abort();  // a refused package must publish no lines
        return 0;
    }
    std::size_t consumed = 60;
    for (const vurn::TLDane& line : *lines) {
        std::string plain;
        vurn::unscramble(line.Line, 1, plain, line.Key);
        if (line.Line.size() != static_cast<unsigned char>(plain[2]) + 7u) std::abort();
        unsigned sum = 0;
        for (std::size_t i = 2; i < plain.size(); ++i) sum += static_cast<unsigned char>(plain[i]);
        if ((sum & 0xFF) != 0) std::abort();
        consumed += 2 + line.Line.size();
    }
    if (size > 60 && consumed != size) std::abort();  // every byte belongs to a line
    try {
        (void)vurn::dumpLines(*lines);
    } catch (const vurn::PackageBuildError&) {
    }
    return 0;
}
