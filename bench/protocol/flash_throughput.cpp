// Flashes the built-in package through the simulator paced at 57600 baud with
// flashvurn480-cli and compares the time taken with the time the bytes need
// on the wire; with the simulator answering byte by byte and answering each
// reply whole, each several times (3, or the first argument). Prints each
// run's figures and the machine's load; the last two lines read
// "<pacing>: ratio R cpu C", medians.
#include <fcntl.h>
#include <signal.h>
#include <spawn.h>
#include <stdlib.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <iostream>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "bench_programs.h"
#include "child_process.h"
#include "figures.h"

namespace {

using bench::spawn;
using Clock = std::chrono::steady_clock;
constexpr double kBytesPerSecond = 5760.0;  // 57600 baud, 10 bits a byte

struct WireBytes {
    long toModule = 0, fromModule = 0;
    long total() const { return toModule + fromModule; }
};

// Bytes in the "TX:" and "RX:" lines of the log up to the reset request: in
// all, and from the first data line on.
void countWireBytes(const std::string& logPath, WireBytes& all, WireBytes& lines) {
    std::ifstream log(logPath);
    std::string line;
    bool programming = false;
    while (std::getline(log, line)) {
        // Nothing from the reset request on is counted, to match the measured time, which ends at
        // the reset step.
        if (line.rfind("resetBootLanmIWejscieWAppli()", 0) == 0) break;
        if (line.rfind("progLn()", 0) == 0) programming = true;
        // A three-character tag, then three characters a byte: a line of 9 characters gives (9 -
        // 3) / 3 = 2. The subtraction wraps for shorter lines, but only those starting with a tag
        // use the result.
        const long bytes = static_cast<long>((line.size() - 3) / 3);
        // The null pointer stands in for the second total until the first data line has been seen;
        // after that each byte counts in both.
        for (WireBytes* w : {&all, programming ? &lines : nullptr}) {
            if (!w) continue;
            if (line.rfind("TX:", 0) == 0) w->toModule += bytes;
            if (line.rfind("RX:", 0) == 0) w->fromModule += bytes;
        }
    }
}


// Both ratios are measured time over wire time, so 1.0 means that nothing was lost beyond the line
// itself. `cpu` is the front end's processor time per second of the whole run.
struct RunFigures {
    double ratio = 0, cpu = 0, linesRatio = 0, wall = 0, cpuSeconds = 0;
};

// Runs the front end once against a new simulator. Times come from step markers in its piped
// output as they arrive, byte counts from its log afterwards. `figures` is filled only when the
// run completed.
bool runOnce(bench::ReplyPacing pacing, RunFigures& figures) {
    namespace fs = std::filesystem;
    bench::SimulatedModule simulator;
    if (!bench::startSimulator("flash-throughput", "0", simulator, pacing)) return false;
    const std::string dir = simulator.dir, link = simulator.link, logPath = dir + "/cli.log";

    int pipeFds[2];
    if (::pipe(pipeFds) != 0) return false;
    const auto start = Clock::now();
    // The parent's write end is closed right after this, since the read loop below sees end of
    // file only once no process holds that end open.
    const pid_t cli = spawn({bench::cliProgram(), "--port", link, "--yes", "--log", logPath}, pipeFds[1]);
    ::close(pipeFds[1]);
    if (cli < 0) {
        std::cerr << "cannot start the command-line front end\n";
        return false;
    }
    // Lines are programmed from step 27 on; programming ends when the front
    // end shows the reset step.
    auto programmed = start, firstLine = start;
    bool sawLines = false, sawReset = false;
    std::string pending;
    char chunk[4096];
    // Reads until the front end closes its output, also after the reset step, so that it never
    // blocks on a full pipe.
    for (ssize_t got; (got = ::read(pipeFds[0], chunk, sizeof chunk)) > 0;) {
        pending.append(chunk, static_cast<std::size_t>(got));
        // The search covers all output so far, so a marker split between two reads is still found;
        // the newline before it ties it to the start of a line.
        if (!sawLines && pending.find("\n[27]") != std::string::npos) {
            firstLine = Clock::now();
            sawLines = true;
        }
        if (!sawReset && pending.find("\n[30]") != std::string::npos) {
            programmed = Clock::now();
            sawReset = true;
        }
    }
    ::close(pipeFds[0]);
    int status = 0;
    // Filled by wait4 for this one child, so the simulator's processor time stays out of it.
    rusage usage{};
    ::wait4(cli, &status, 0, &usage);
    const auto end = Clock::now();
    simulator.stop();

    WireBytes all, lines;
    // The log lies in the simulator's directory and must be read before that is removed.
    countWireBytes(logPath, all, lines);
    fs::remove_all(dir);
    // -1 stands for a front end that did not exit by itself, such as one ended by a signal.
    const int exitCode = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
    // Without the reset step `programmed` would still equal `start`, and the ratio would mean
    // nothing.
    if (!sawReset || exitCode != 0) {
        std::cerr << "the run did not complete (exit " << exitCode << "):\n" << pending;
        return false;
    }

    // For example, 57600 bytes in both directions need 10 s at 5760 bytes/s; 11 s measured then
    // give a ratio of 1.1.
    const double wire = all.total() / kBytesPerSecond;
    const double measured = std::chrono::duration<double>(programmed - start).count();
    const double linesWire = lines.total() / kBytesPerSecond;
    const double linesMeasured = std::chrono::duration<double>(programmed - firstLine).count();
    figures.wall = std::chrono::duration<double>(end - start).count();
    figures.cpuSeconds = bench::cpuSeconds(usage);
    figures.ratio = measured / wire;
    figures.linesRatio = linesMeasured / linesWire;
    // Taken over the whole run, including what follows the reset step, unlike the two ratios.
    figures.cpu = figures.cpuSeconds / figures.wall;
    std::printf("  bytes to the module %ld, from it %ld: wire time %.2f s at %.0f bytes/s, measured %.2f s "
                "(start to the reset step)\n",
                all.toModule, all.fromModule, wire, kBytesPerSecond, measured);
    std::printf("  data lines alone: wire %.2f s, measured %.2f s, ratio %.3f\n", linesWire, linesMeasured,
                figures.linesRatio);
    std::printf("  whole run %.2f s (with the ISP stage), host CPU %.2f s (user %.2f, system %.2f)\n", figures.wall,
                figures.cpuSeconds, usage.ru_utime.tv_sec + usage.ru_utime.tv_usec / 1e6,
                usage.ru_stime.tv_sec + usage.ru_stime.tv_usec / 1e6);
    return true;
}

}  // namespace

int main(int argc, char** argv) {
    // Text that is no number becomes 0 and is turned away by the range check.
    const int runs = argc > 1 ? std::atoi(argv[1]) : 3;
    if (runs < 1 || runs > 50) {
        std::cerr << "usage: flash-throughput [RUNS]  (1 to 50, default 3)\n";
        return 1;
    }
    // Held back until both pacings are done, so that the medians end the output.
    std::vector<std::string> summary;
    for (const bench::ReplyPacing pacing : {bench::ReplyPacing::ByteByByte, bench::ReplyPacing::Whole}) {
        std::vector<double> ratios, cpus;
        for (int k = 1; k <= runs; ++k) {
            std::printf("%s, run %d of %d (load %s)\n", bench::pacingName(pacing), k, runs,
                        bench::loadAverage().c_str());
            RunFigures f;
            // One failed run ends the benchmark without medians, rather than leaving them to rest
            // on fewer runs.
            if (!runOnce(pacing, f)) return 1;
            std::printf("  ratio %.3f cpu %.4f\n", f.ratio, f.cpu);
            // Shows each run's figures at once even when the output goes to a file or pipe.
            std::fflush(stdout);
            ratios.push_back(f.ratio);
            cpus.push_back(f.cpu);
        }
        char line[160];
        std::snprintf(line, sizeof line, "%s: ratio %.3f cpu %.4f", bench::pacingName(pacing),
                      bench::median(ratios), bench::median(cpus));
        summary.push_back(line);
    }
    std::printf("medians of %d runs each, load at the end %s\n", runs, bench::loadAverage().c_str());
    for (const auto& line : summary) std::printf("%s\n", line.c_str());
    return 0;
}
