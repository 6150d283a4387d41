// Prints how long the package work takes: loading the built-in package (done
// once at start-up), scrambling, and packing the built-in image.
#include "intel_hex.h"
#include "package.h"
#include "package_builder.h"
#include "resources.h"
#include "scrambler.h"

#include <chrono>
#include <cstdio>
#include <sstream>

using namespace vurn;

namespace {

// Mean wall time of one call in milliseconds. The clock is read only before and after the whole
// loop, so its own cost is spread over the runs; `runs` must be above 0.
template <typename F>
double msPerRun(int runs, F&& f) {
    const auto start = std::chrono::steady_clock::now();
    for (int i = 0; i < runs; ++i) f();
    const std::chrono::duration<double, std::milli> took = std::chrono::steady_clock::now() - start;
    return took.count() / runs;
}

}  // namespace

int main() {
    const auto res = findResource("RC_DANE");
    if (!res) {
        std::fprintf(stderr, "no built-in package\n");
        return 1;
    }
    std::size_t lineCount = 0;
    const double load = msPerRun(20, [&] {
        // Fresh objects in each run make every load start from nothing; a failed load aborts
        // rather than being timed.
        std::unique_ptr<TLineList> lines;
        TFirmWare fw(lines);
        if (!fw.LoadPackage("")) std::abort();
        lineCount = lines->size();
    });
    std::printf("load built-in package (%zu bytes, %zu lines): %.2f ms\n", res->size, lineCount, load);

    const std::string block(262, '\x5A');
    std::string out;
    const int runs = 20000;
    const double scr = msPerRun(runs, [&] { scramble(block, 1, out, 0x1234); });
    // Milliseconds times 1000 are microseconds, and bytes per microsecond equal MB/s: 262 bytes in
    // 2 us are 131 MB/s.
    std::printf("scramble a 262-byte line: %.3f us (%.1f MB/s)\n", scr * 1000.0, 262.0 / (scr * 1000.0));

    std::unique_ptr<TLineList> lines;
    TFirmWare fw(lines);
    fw.LoadPackage("");
    // The loaded lines go through Intel HEX text back into a memory image before the clock starts,
    // so the figure below covers buildPackage alone.
    std::istringstream hex(dumpLines(*lines));
    const MemoryImage image = parseIntelHex(hex, "built-in");
    const double pack = msPerRun(10, [&] { (void)buildPackage(image, {"1.25", "0", "0F"}, 255, 1); });
    std::printf("pack the built-in image (%zu bytes): %.2f ms\n", imageSize(image), pack);
    return 0;
}
