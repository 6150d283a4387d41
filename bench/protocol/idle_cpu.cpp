// How much processor time the command-line front end takes while it has
// nothing to do but wait: while its version question is open, and while the
// module erases its memory (the simulator told to take 5 s). Prints the
// share of one core for each wait; the target is under 1 %.
#include <signal.h>
#include <stdlib.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <iostream>
#include <string>
#include <thread>

#include "bench_programs.h"
#include "child_process.h"

namespace {

using Clock = std::chrono::steady_clock;
constexpr int kQuestionHoldMs = 4000;

// Processor time of every thread of `pid` so far, in seconds (nanosecond
// accounting, unlike the tick counts of /proc/PID/stat).
double cpuSeconds(pid_t pid) {
    namespace fs = std::filesystem;
    double total = 0;
    std::error_code ec;
    for (const auto& task : fs::directory_iterator("/proc/" + std::to_string(pid) + "/task", ec)) {
        std::ifstream stat(task.path() / "schedstat");
        unsigned long long ns = 0;
        if (stat >> ns) total += ns / 1e9;
    }
    return total;
}

// Reads the child's output until `text` appears; false at its end.
bool readUntil(int fd, std::string& seen, const std::string& text) {
    char chunk[4096];
    while (seen.find(text) == std::string::npos) {
        const ssize_t got = ::read(fd, chunk, sizeof chunk);
        if (got <= 0) return false;
        seen.append(chunk, static_cast<std::size_t>(got));
    }
    return true;
}

struct Share {
    double cpu = 0, wall = 0;
    double percent() const { return wall > 0 ? 100.0 * cpu / wall : 0; }
};

}  // namespace

int main() {
    namespace fs = std::filesystem;
    bench::SimulatedModule simulator;
    if (!bench::startSimulator("idle-cpu", "5000", simulator)) return 1;
    const std::string dir = simulator.dir, link = simulator.link;
    int out[2], in[2];
    if (::pipe(out) != 0 || ::pipe(in) != 0) return 1;
    const pid_t cli = bench::spawn({bench::cliProgram(), "--port", link}, out[1], in[0]);
    ::close(out[1]);
    ::close(in[0]);

    std::string seen;
    Share question, erase;
    bool ok = cli > 0 && readUntil(out[0], seen, "[y/n]");
    if (ok) {
        const auto t0 = Clock::now();
        const double c0 = cpuSeconds(cli);
        std::this_thread::sleep_for(std::chrono::milliseconds(kQuestionHoldMs));
        question = {cpuSeconds(cli) - c0, std::chrono::duration<double>(Clock::now() - t0).count()};
        ok = ::write(in[1], "y\n", 2) == 2 && readUntil(out[0], seen, "\n[21]");
    }
    if (ok) {
        const auto t0 = Clock::now();
        const double c0 = cpuSeconds(cli);
        ok = readUntil(out[0], seen, "\n[22]");
        erase = {cpuSeconds(cli) - c0, std::chrono::duration<double>(Clock::now() - t0).count()};
    }
    ::kill(cli, SIGKILL);
    ::waitpid(cli, nullptr, 0);
    simulator.stop();
    fs::remove_all(dir);
    if (!ok) {
        std::cerr << "the run did not reach the erase's end:\n" << seen;
        return 1;
    }
    std::printf("question open  %.2f s, host CPU %.4f s, %.3f %% of one core\n", question.wall, question.cpu,
                question.percent());
    std::printf("module erasing %.2f s, host CPU %.4f s, %.3f %% of one core\n", erase.wall, erase.cpu,
                erase.percent());
    std::printf("idle cpu question %.4f erase %.4f (target under 0.01)\n", question.cpu / question.wall,
                erase.cpu / erase.wall);
    return 0;
}
