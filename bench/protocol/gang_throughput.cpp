// Flashes the built-in package into many simulated modules paced at 57600
// baud at once with flashvurn480-cli (16, or PORTS), and once into a single
// one, and compares the wall times: many lines at once should take no longer
// than one. All modules of a run are served by one simulator process
// (--modules): a process each would measure their own crowding on the
// machine rather than the front end. Each comparison runs several times (3,
// or RUNS), with the simulator answering byte by byte and answering each
// reply whole. Prints each run's figures, the simulator's own processor time
// over the run's wall time and the machine's load; the last two lines read
// "<pacing>: gang R cpu/port C rss/port M", medians (C: the front end's
// processor time over its wall time, per port, in the run on all ports; M:
// its peak resident memory over the single run's, per added port).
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

#include "bench_programs.h"
#include "child_process.h"
#include "figures.h"

namespace {

using Clock = std::chrono::steady_clock;

struct Timed {
    double wall = 0, cpu = 0;
    double simulatorCpu = 0;  // the simulator process's, over the same run
    long maxRssKiB = 0;
    int exitCode = -1;
};

// Runs the front end on `links` at once; its output goes to `outPath`.
Timed runOn(const std::vector<std::string>& links, const std::string& outPath) {
    std::vector<std::string> argv = {bench::cliProgram(), "--yes"};
    for (const auto& link : links) argv.insert(argv.end(), {"--port", link});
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
    timed.cpu = bench::cpuSeconds(usage);
    timed.maxRssKiB = usage.ru_maxrss;
    timed.exitCode = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
    return timed;
}

// One front end on `count` simulated modules; false when it did not complete.
bool runGang(int count, bench::ReplyPacing pacing, const std::string& outPath, Timed& timed) {
    bench::SimulatedModule modules;
    const bool started = bench::startSimulators("gang-throughput", "0", count, modules, pacing);
    if (started) {
        const double simulatorBefore = modules.sim->processorSeconds().value_or(0);
        timed = runOn(modules.links, outPath);
        timed.simulatorCpu = modules.sim->processorSeconds().value_or(0) - simulatorBefore;
    }
    modules.stop();
    if (!modules.dir.empty()) std::filesystem::remove_all(modules.dir);
    if (!started) return false;
    if (timed.exitCode != 0) {
        std::cerr << "the run on " << count << " port(s) did not complete (exit " << timed.exitCode << "); see "
                  << outPath << "\n";
        return false;
    }
    return true;
}

}  // namespace

int main(int argc, char** argv) {
    const int ports = argc > 1 ? std::atoi(argv[1]) : 16;
    const int runs = argc > 2 ? std::atoi(argv[2]) : 3;
    if (ports < 2 || ports > 64 || runs < 1 || runs > 20) {
        std::cerr << "usage: gang-throughput [PORTS [RUNS]]  (2 to 64 ports, default 16; 1 to 20 runs, default 3)\n";
        return 1;
    }
    const std::string outDir = std::filesystem::temp_directory_path().string();
    std::vector<std::string> summary;
    for (const bench::ReplyPacing pacing : {bench::ReplyPacing::ByteByByte, bench::ReplyPacing::Whole}) {
        std::vector<double> gangs, cpus, rss;
        for (int k = 1; k <= runs; ++k) {
            std::printf("%s, run %d of %d (load %s)\n", bench::pacingName(pacing), k, runs,
                        bench::loadAverage().c_str());
            std::fflush(stdout);
            Timed single, gang;
            if (!runGang(1, pacing, outDir + "/gang-throughput-single.out", single)) return 1;
            if (!runGang(ports, pacing, outDir + "/gang-throughput-gang.out", gang)) return 1;
            const double perPortCpu = gang.cpu / gang.wall / ports;
            const double perPortRss = static_cast<double>(gang.maxRssKiB - single.maxRssKiB) / (ports - 1);
            std::printf("  one port     %.2f s, host CPU %.2f s, peak resident %ld KiB\n", single.wall, single.cpu,
                        single.maxRssKiB);
            std::printf("  %2d ports     %.2f s, host CPU %.2f s (%.2f s a port), peak resident %ld KiB\n", ports,
                        gang.wall, gang.cpu, gang.cpu / ports, gang.maxRssKiB);
            // The rig's own share: what it takes from the front end's cores.
            std::printf("  simulator    one port %.3f of a core, %d ports %.3f of a core\n",
                        single.simulatorCpu / single.wall, ports, gang.simulatorCpu / gang.wall);
            std::printf("  gang %.3f cpu/port %.4f rss/port %.0f KiB\n", gang.wall / single.wall, perPortCpu,
                        perPortRss);
            std::fflush(stdout);
            gangs.push_back(gang.wall / single.wall);
            cpus.push_back(perPortCpu);
            rss.push_back(perPortRss);
        }
        char line[160];
        std::snprintf(line, sizeof line, "%s: gang %.3f cpu/port %.4f rss/port %.0f KiB", bench::pacingName(pacing),
                      bench::median(gangs), bench::median(cpus), bench::median(rss));
        summary.push_back(line);
    }
    std::printf("%d ports, medians of %d runs each, load at the end %s\n", ports, runs, bench::loadAverage().c_str());
    for (const auto& line : summary) std::printf("%s\n", line.c_str());
    return 0;
}
