// Flashes the built-in package through the simulator paced at 57600 baud with
// flashvurn480-cli and compares the time taken with the time the bytes need
// on the wire. Prints figures; the last line reads "ratio R cpu C".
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

#include "child_process.h"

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
        if (line.rfind("resetBootLanmIWejscieWAppli()", 0) == 0) break;
        if (line.rfind("progLn()", 0) == 0) programming = true;
        const long bytes = static_cast<long>((line.size() - 3) / 3);
        for (WireBytes* w : {&all, programming ? &lines : nullptr}) {
            if (!w) continue;
            if (line.rfind("TX:", 0) == 0) w->toModule += bytes;
            if (line.rfind("RX:", 0) == 0) w->fromModule += bytes;
        }
    }
}

}  // namespace

int main() {
    namespace fs = std::filesystem;
    bench::SimulatedModule simulator;
    if (!bench::startSimulator("flash-throughput", "0", simulator)) return 1;
    const std::string dir = simulator.dir, link = simulator.link, logPath = dir + "/cli.log";

    int pipeFds[2];
    if (::pipe(pipeFds) != 0) return 1;
    const auto start = Clock::now();
    const pid_t cli = spawn({VURN_CLI_PATH, "--port", link, "--yes", "--log", logPath}, pipeFds[1]);
    ::close(pipeFds[1]);
    if (cli < 0) {
        std::cerr << "cannot start the command-line front end\n";
        return 1;
    }
    // Lines are programmed from step 27 on; programming ends when the front
    // end shows the reset step.
    auto programmed = start, firstLine = start;
    bool sawLines = false, sawReset = false;
    std::string pending;
    char chunk[4096];
    for (ssize_t got; (got = ::read(pipeFds[0], chunk, sizeof chunk)) > 0;) {
        pending.append(chunk, static_cast<std::size_t>(got));
        if (!sawLines && pending.find("\n[27]") != std::string::npos) {
            firstLine = Clock::now();
            sawLines = true;
        }
        if (!sawReset && pending.find("\n[30]") != std::string::npos) {
            programmed = Clock::now();
            sawReset = true;
        }
    }
    int status = 0;
    rusage usage{};
    ::wait4(cli, &status, 0, &usage);
    const auto end = Clock::now();
    simulator.stop();

    WireBytes all, lines;
    countWireBytes(logPath, all, lines);
    fs::remove_all(dir);
    const int exitCode = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
    if (!sawReset || exitCode != 0) {
        std::cerr << "the run did not complete (exit " << exitCode << "):\n" << pending;
        return 1;
    }

    const double wire = all.total() / kBytesPerSecond;
    const double measured = std::chrono::duration<double>(programmed - start).count();
    const double linesWire = lines.total() / kBytesPerSecond;
    const double linesMeasured = std::chrono::duration<double>(programmed - firstLine).count();
    const double wall = std::chrono::duration<double>(end - start).count();
    const double cpu = usage.ru_utime.tv_sec + usage.ru_utime.tv_usec / 1e6 + usage.ru_stime.tv_sec +
                       usage.ru_stime.tv_usec / 1e6;
    std::printf("bytes to the module   %ld\n", all.toModule);
    std::printf("bytes from the module %ld\n", all.fromModule);
    std::printf("wire time             %.2f s (both ways at %.0f bytes/s)\n", wire, kBytesPerSecond);
    std::printf("measured time         %.2f s (start to the reset step)\n", measured);
    std::printf("data lines alone      wire %.2f s, measured %.2f s, ratio %.3f\n", linesWire, linesMeasured,
                linesMeasured / linesWire);
    std::printf("whole run             %.2f s (with the ISP stage), host CPU %.2f s\n", wall, cpu);
    std::printf("ratio %.3f cpu %.4f\n", measured / wire, cpu / wall);
    return 0;
}
