/*
 * Captures the JSON events of a live command-line run with their arrival times, and reads such a
 * capture back from its file. Recording starts the simulators, gives the child one `--port` per
 * module, splits its output into lines and stores each port event both in the file and in a map
 * keyed by port. Loading fills the same kind of map from the file, and both paths end in the same
 * ordering step, so a saved recording replays as the fresh one would.
 */
#include "cli_recording.h"

#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <filesystem>
#include <fstream>
#include <iostream>
#include <map>

#include "bench_programs.h"
#include "child_process.h"

namespace bench {

namespace {

// The order is the map's, by port name as text, not by first event. The runs are moved out, so the
// map is spent afterwards.
std::vector<PortRun> byPortInOrder(std::map<std::string, PortRun>& byPort) {
    std::vector<PortRun> runs;
    for (auto& [port, run] : byPort) runs.push_back(std::move(run));
    return runs;
}

}  // namespace

std::vector<PortRun> recordCliRuns(int ports, const std::string& saveTo) {
    SimulatedModule modules;
    // An erase as long as a real module's, so that the run's pauses are real too.
    if (!startSimulators("board-latency", "1500", ports, modules, ReplyPacing::ByteByByte)) return {};
    std::vector<std::string> argv = {cliProgram(), "--yes", "--progress", "json"};
    for (const auto& link : modules.links) argv.insert(argv.end(), {"--port", link});
    int pipeFds[2];
    if (::pipe(pipeFds) != 0) return {};
    // Taken before the spawn, so the event times include the program's start-up.
    const auto start = std::chrono::steady_clock::now();
    const pid_t cli = spawn(argv, pipeFds[1]);
    ::close(pipeFds[1]);
    std::map<std::string, PortRun> byPort;
    std::ofstream saved(saveTo);
    // Holds the unfinished line between reads, as a chunk may end in the middle of one.
    std::string pending;
    char buffer[4096];
    for (ssize_t n; (n = ::read(pipeFds[0], buffer, sizeof buffer)) > 0;) {
        // One time for each line completed by this chunk; a line split over two reads gets the
        // time of the second.
        const double at = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
        pending.append(buffer, static_cast<std::size_t>(n));
        for (std::size_t end; (end = pending.find('\n')) != std::string::npos;) {
            const std::string line = pending.substr(0, end);
            pending.erase(0, end + 1);
            // The lines people read go to the same pipe: only the events count.
            auto event = nlohmann::json::parse(line, nullptr, false);
            if (!event.is_object() || !event.contains("event") || !event.contains("port")) continue;
            // Written before the next line moves the event away.
            saved << nlohmann::json{{"at", at}, {"event", event}}.dump() << "\n";
            byPort[event["port"].get<std::string>()].push_back({at, std::move(event)});
        }
    }
    ::close(pipeFds[0]);
    int status = 0;
    ::waitpid(cli, &status, 0);
    modules.stop();
    std::filesystem::remove_all(modules.dir);
    // The partial file stays for inspection, but its runs are not returned.
    if (!WIFEXITED(status) || WEXITSTATUS(status) != 0) {
        std::cerr << "the command line's run did not complete (see " << saveTo << ")\n";
        return {};
    }
    return byPortInOrder(byPort);
}

std::vector<PortRun> loadCliRuns(const std::string& path) {
    std::ifstream in(path);
    std::map<std::string, PortRun> byPort;
    for (std::string line; std::getline(in, line);) {
        auto timed = nlohmann::json::parse(line, nullptr, false);
        // Damaged or foreign lines are skipped, not treated as an error.
        if (!timed.is_object() || !timed.contains("at") || !timed.contains("event")) continue;
        byPort[timed["event"].value("port", "")].push_back({timed["at"].get<double>(), std::move(timed["event"])});
    }
    return byPortInOrder(byPort);
}

}  // namespace bench
