// Flashes the built-in package into eight simulated modules paced at 57600
// baud at once with flashvurn480-cli, and once into a single one, and
// compares the wall times: eight lines at once should take no longer than
// one. Prints figures; the last line reads "gang R cpu C" (C: the front end's
// processor time over its wall time in the eight-port run).
#include <signal.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <iostream>
#include <string>
#include <vector>

#include "child_process.h"

namespace {

using Clock = std::chrono::steady_clock;

struct Timed {
    double wall = 0, cpu = 0;
    int exitCode = -1;
};

// Runs the front end on `sims` at once; its output goes to DIR/name.out.
Timed runOn(const std::vector<bench::SimulatedModule>& sims, const std::string& outPath) {
    std::vector<std::string> argv = {VURN_CLI_PATH, "--yes"};
    for (const auto& sim : sims) argv.insert(argv.end(), {"--port", sim.link});
    const int out = ::open(outPath.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
    Timed timed;
    const auto start = Clock::now();
    const pid_t cli = bench::spawn(argv, out);
    ::close(out);
    if (cli < 0) return timed;
    int status = 0;
    rusage usage{};
    ::wait4(cli, &status, 0, &usage);
    timed.wall = std::chrono::duration<double>(Clock::now() - start).count();
    timed.cpu = usage.ru_utime.tv_sec + usage.ru_utime.tv_usec / 1e6 + usage.ru_stime.tv_sec +
                usage.ru_stime.tv_usec / 1e6;
    timed.exitCode = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
    return timed;
}

void stopAll(std::vector<bench::SimulatedModule>& sims) {
    for (auto& sim : sims) {
        sim.stop();
        std::filesystem::remove_all(sim.dir);
    }
    sims.clear();
}

}  // namespace

int main(int argc, char** argv) {
    const int ports = argc > 1 ? std::atoi(argv[1]) : 8;
    if (ports < 2 || ports > 64) {
        std::cerr << "usage: gang-throughput [PORTS]  (2 to 64, default 8)\n";
        return 1;
    }
    const std::string outDir = std::filesystem::temp_directory_path().string();

    std::vector<bench::SimulatedModule> sims(1);
    if (!bench::startSimulator("gang-throughput", "0", sims[0])) return 1;
    const Timed single = runOn(sims, outDir + "/gang-throughput-single.out");
    stopAll(sims);
    if (single.exitCode != 0) {
        std::cerr << "the single run did not complete (exit " << single.exitCode << ")\n";
        return 1;
    }

    sims.resize(static_cast<std::size_t>(ports));
    for (auto& sim : sims)
        if (!bench::startSimulator("gang-throughput", "0", sim)) {
            stopAll(sims);
            return 1;
        }
    const Timed gang = runOn(sims, outDir + "/gang-throughput-gang.out");
    stopAll(sims);
    if (gang.exitCode != 0) {
        std::cerr << "the run on " << ports << " ports did not complete (exit " << gang.exitCode
                  << "); see " << outDir << "/gang-throughput-gang.out\n";
        return 1;
    }
    std::printf("one port               %.2f s, host CPU %.2f s\n", single.wall, single.cpu);
    std::printf("%2d ports at once       %.2f s, host CPU %.2f s (%.2f s a port)\n", ports, gang.wall, gang.cpu,
                gang.cpu / ports);
    std::printf("gang %.3f cpu %.4f\n", gang.wall / single.wall, gang.cpu / gang.wall);
    return 0;
}
