// Live events from a whole site to its boards: the `--progress json` of
// real command-line runs against the simulator, recorded with their timing
// (cli_recording.h), played back by 64 stations of 16 ports each at their
// real pace, each station gathering 100 ms of its ports' events per POST,
// to one service on SQLite with 20 boards following the stream. Measures
// the time from a station's send to the event's arrival at each board, and
// the service's processor time over the playback. Last line:
// "ports 1024 boards 20 p95 X ms cpu Y" (Y: the service's cores).
// Given a file of an earlier recording, plays that back instead.
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <iostream>
#include <mutex>
#include <random>
#include <thread>

#include "cli_recording.h"
#include "event_stream.h"
#include "figures.h"
#include "records_service.h"

namespace {

using namespace vurn::test;
using nlohmann::json;
using Clock = std::chrono::steady_clock;

// The product of the first two, 64 × 16 = 1024, is the port count in the report. Only four real
// runs are recorded, so each one is replayed by 256 ports at different offsets.
constexpr int kStations = 64, kPortsPerStation = 16, kBoards = 20, kRecordedPorts = 4;
constexpr auto kGather = std::chrono::milliseconds(100);
constexpr auto kPlayback = std::chrono::seconds(60);
// Between one module's end and the next one's start on a port.
constexpr double kModuleSwapSeconds = 5;

// The stations and the board callbacks run in this one process and both read this clock, so a
// latency is a plain difference of two readings.
long long nowNs() {
    return std::chrono::duration_cast<std::chrono::nanoseconds>(std::chrono::system_clock::now().time_since_epoch())
        .count();
}

std::string utcMillis() {
    const auto now = std::chrono::system_clock::now();
    const std::time_t seconds = std::chrono::system_clock::to_time_t(now);
    std::tm utc{};
    gmtime_r(&seconds, &utc);
    char text[40];
    const std::size_t n = std::strftime(text, sizeof text, "%Y-%m-%dT%H:%M:%S", &utc);
    // strftime returned 19 characters, and the fraction goes right after them: 7 ms past the
    // second gives ".007Z", 24 characters in all, well inside the buffer.
    std::snprintf(text + n, sizeof text - n, ".%03dZ",
                  static_cast<int>(std::chrono::duration_cast<std::chrono::milliseconds>(now.time_since_epoch()).count() %
                                   1000));
    return text;
}

// The service's user and system time so far, in seconds.
double processorSeconds(pid_t pid) {
    std::ifstream in("/proc/" + std::to_string(pid) + "/stat");
    std::string text((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    // The process name, in parentheses, may itself hold spaces or parentheses, so the count starts
    // after the last one. The first field read is then number 3 of the stat line, and numbers 14
    // and 15 are the user and system ticks. At 100 ticks per second, 250 ticks make 2.5 s.
    std::istringstream fields(text.substr(text.rfind(')') + 2));
    std::string field;
    double ticks = 0;
    for (int i = 3; fields >> field && i <= 15; ++i)
        if (i == 14 || i == 15) ticks += std::stod(field);
    return ticks / static_cast<double>(::sysconf(_SC_CLK_TCK));
}

// One port of a station: its recorded run again and again, a new module each time.
struct PlayedPort {
    // Not owned: it points into main's vector of runs, which outlives the station threads. The run
    // must hold at least one event.
    const bench::PortRun* run = nullptr;
    std::string name, recordId;
    Clock::time_point runStart;
    // Index of the first event not yet sent; equal to the run's size once the run is played out.
    std::size_t next = 0;
    // Seconds from one start of the run to the next: the last event's time plus the module swap.
    double period = 0;

    // Appends to the batch the events that have come due by `now`, however many there are, and
    // leaves the rest for a later call.
    void due(Clock::time_point now, json& batch) {
        for (;;) {
            if (next == run->size()) {
                // The next start is counted from the previous one, not from `now`, so late calls
                // do not add up to a drift. A run ending at 30 s starts again at 35 s, 70 s and so
                // on.
                runStart += std::chrono::duration_cast<Clock::duration>(std::chrono::duration<double>(period));
                next = 0;
                recordId = newUuid();
            }
            const auto at = runStart + std::chrono::duration_cast<Clock::duration>(
                                           std::chrono::duration<double>((*run)[next].at));
            if (at > now) return;
            // A copy, since other ports and threads read the same recorded run at the same time.
            json event = (*run)[next++].event;
            event["port"] = name;
            event["record_id"] = recordId;
            // The recorded time would be stale, so it is replaced by the current one. A result
            // keeps its fields as recorded, apart from the port and record id set above.
            if (event["event"] != "result") event["time"] = utcMillis();
            batch.push_back(std::move(event));
        }
    }
};

// Shared by the station threads and the board callbacks. The mutex guards the latencies; the
// counters are atomic and need no lock. `sent` counts events, `failedPosts` counts whole requests.
struct Tally {
    std::mutex mutex;
    std::vector<double> latenciesMs;
    std::atomic<long> sent{0}, failedPosts{0};
};

void playStation(int station, const RunningService& service, const std::string& token,
                 const std::vector<bench::PortRun>& runs, Clock::time_point start, Clock::time_point end,
                 Tally& tally) {
    // Seeded with the station's number, so the same recording is played with the same offsets each
    // time.
    std::mt19937 random(static_cast<unsigned>(station));
    std::vector<PlayedPort> ports(kPortsPerStation);
    for (int p = 0; p < kPortsPerStation; ++p) {
        auto& port = ports[static_cast<std::size_t>(p)];
        // Runs are dealt out in turn: with four of them, port 5 of station 0 plays run 1.
        port.run = &runs[static_cast<std::size_t>((station * kPortsPerStation + p) % runs.size())];
        port.period = port.run->back().at + kModuleSwapSeconds;
        port.name = "/dev/ttyUSB" + std::to_string(p);
        port.recordId = newUuid();
        // Modules began at any moment before the playback: already under way.
        const double already = std::uniform_real_distribution<double>(0, port.period)(random);
        // With `already` at 12 s, the run began 12 s before the playback, and the loop below
        // passes over its events from before that moment. Without it they would all come due in
        // the first tick as one burst.
        port.runStart = start - std::chrono::duration_cast<Clock::duration>(std::chrono::duration<double>(already));
        while (port.next < port.run->size() && (*port.run)[port.next].at < already) ++port.next;
    }
    httplib::Client client("127.0.0.1", service.port());
    // As a station does (delivery/http_client_curl.cpp): a connection for
    // each request.
    client.set_keep_alive(false);
    // As libcurl does by default: each request goes out at once.
    client.set_tcp_nodelay(true);
    client.set_read_timeout(30, 0);
    const httplib::Headers headers = {{"Authorization", "Bearer " + token}};
    // The stations' gathering windows are spread over the 100 ms.
    auto tick = start + kGather * station / kStations;
    // The first tick of station 32 lies 50 ms after the start. Ticks are absolute times: if a POST
    // takes longer than 100 ms, the next sleep returns at once and the station catches up.
    while (tick < end) {
        std::this_thread::sleep_until(tick);
        tick += kGather;
        json batch = json::array();
        for (auto& port : ports) port.due(Clock::now(), batch);
        if (batch.empty()) continue;
        // Taken before the batch is serialised, so the latency covers that, the POST, the service
        // and the stream, but not the wait for the gathering window. The events of one batch share
        // this stamp.
        const long long sentAt = nowNs();
        for (auto& event : batch) event["bench_sent_ns"] = sentAt;
        const auto res = client.Post("/api/v1/events", headers, batch.dump(), "application/json");
        // Only accepted events enter `sent`, from which main works out how many arrivals to
        // expect. A failed batch is not sent again.
        if (!res || res->status != 202) ++tally.failedPosts;
        else tally.sent += static_cast<long>(batch.size());
    }
}

// Partly reorders `values` and needs no sorted input, so calls may follow each other in any order.
// The index is rounded down: for 10 values and p = 0.95 it is 8, the ninth smallest. An empty set
// gives 0.
double percentile(std::vector<double>& values, double p) {
    if (values.empty()) return 0;
    const auto at = static_cast<std::size_t>(p * static_cast<double>(values.size() - 1));
    std::nth_element(values.begin(), values.begin() + static_cast<long>(at), values.end());
    return values[at];
}

}  // namespace

int main(int argc, char** argv) {
    std::cout << "load average before: " << bench::loadAverage() << std::endl;
    std::string saved = std::filesystem::temp_directory_path() / "board-latency-runs.jsonl";
    std::vector<bench::PortRun> runs;
    if (argc > 1) {
        // From here on the path is only read and shown; a given recording is not overwritten.
        saved = argv[1];
        runs = bench::loadCliRuns(saved);
        if (runs.empty()) {
            std::cerr << "usage: board-latency [RECORDING]  (" << saved << " holds no recorded run)\n";
            return 1;
        }
    } else {
        std::cout << "recording " << kRecordedPorts << " command-line runs against the simulator..." << std::endl;
        runs = bench::recordCliRuns(kRecordedPorts, saved);
        if (runs.empty()) return 1;
    }
    for (const auto& run : runs)
        std::cout << "  " << run.front().event["port"].get<std::string>() << ": " << run.size() << " events over "
                  << run.back().at << " s" << std::endl;
    std::cout << "  kept in " << saved << std::endl;

    // mkdtemp fills in the X's in place, so this has to be a writable array.
    char folder[] = "/tmp/board_latency_XXXXXX";
    if (!::mkdtemp(folder)) return 1;
    const Folder dir{std::filesystem::path(folder)};
    const std::string database = "sqlite:" + dir.file("records.db");
    // Each station posts with its own token, while the boards share the single viewer token.
    std::vector<std::string> stationTokens;
    for (int s = 0; s < kStations; ++s)
        stationTokens.push_back(addToken("add-station", "station-" + std::to_string(s), database, dir));
    const std::string viewerToken = addToken("add-viewer", "wall", database, dir);
    RunningService service(dir, database);

    // Declared before the boards because their callbacks refer to it: on an early return the
    // boards are destroyed first.
    Tally tally;
    std::vector<std::unique_ptr<EventStream>> boards;
    for (int b = 0; b < kBoards; ++b) {
        boards.push_back(std::make_unique<EventStream>(service.port(), viewerToken, [&tally](const std::string& data) {
            // Messages without the stamp did not come from a station and are not counted. The
            // searched text is 16 characters long, which is why the number starts at `at + 16`;
            // stoll stops at the first character after its digits.
            const auto at = data.find("\"bench_sent_ns\":");
            if (at == std::string::npos) return;
            const double ms = static_cast<double>(nowNs() - std::stoll(data.substr(at + 16))) / 1e6;
            // Locked after the latency is computed, so waiting for another board's callback does
            // not count as delay.
            std::lock_guard lock(tally.mutex);
            tally.latenciesMs.push_back(ms);
        }));
        // Each board must be following the stream before the playback begins, or it would miss
        // early events and the arrivals could not reach the expected number.
        if (!boards.back()->waitForHello()) {
            std::cerr << "board " << b << " was not accepted: " << boards.back()->body() << "\n";
            return 1;
        }
    }

    std::cout << "playing back " << kStations * kPortsPerStation << " ports for " << kPlayback.count() << " s to "
              << kBoards << " boards..." << std::endl;
    // Gives the threads 200 ms to start up, so that the stations work from one common start.
    const auto start = Clock::now() + std::chrono::milliseconds(200);
    const auto end = start + kPlayback;
    const double cpuBefore = processorSeconds(service.pid());
    std::vector<std::thread> stations;
    // std::thread copies its arguments, hence the reference wrappers. What they refer to stays
    // alive until the joins below.
    for (int s = 0; s < kStations; ++s)
        stations.emplace_back(playStation, s, std::cref(service), std::cref(stationTokens[static_cast<std::size_t>(s)]),
                              std::cref(runs), start, end, std::ref(tally));
    for (auto& station : stations) station.join();
    const double wall = std::chrono::duration<double>(Clock::now() - start).count();
    // Processor seconds over elapsed seconds: 30 s of work in a 60 s playback would be 0.5 cores.
    const double cpu = (processorSeconds(service.pid()) - cpuBefore) / wall;
    // The last events on their way.
    const long expected = tally.sent * kBoards;
    // Waits at most 50 × 100 ms = 5 s, and less if everything has arrived. Events still missing
    // then show up as fewer arrivals than expected.
    for (int i = 0; i < 50; ++i) {
        {
            // The inner block releases the lock before the sleep; otherwise the callbacks could
            // not record the arrivals being waited for.
            std::lock_guard lock(tally.mutex);
            if (static_cast<long>(tally.latenciesMs.size()) >= expected) break;
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(100));
    }
    boards.clear();
    std::vector<double> latencies;
    {
        std::lock_guard lock(tally.mutex);
        latencies = tally.latenciesMs;
    }
    std::cout << "events sent " << tally.sent << " (" << static_cast<long>(static_cast<double>(tally.sent) / wall)
              << "/s), failed posts " << tally.failedPosts << ", arrivals " << latencies.size() << " of " << expected
              << std::endl;
    // With p = 1.0 the index is that of the last element in order, the largest latency.
    const double p50 = percentile(latencies, 0.50), p95 = percentile(latencies, 0.95),
                 p99 = percentile(latencies, 0.99), max = percentile(latencies, 1.0);
    std::printf("latency ms: p50 %.1f p95 %.1f p99 %.1f max %.1f; service cpu %.3f cores over %.1f s\n", p50, p95,
                p99, max, cpu, wall);
    std::cout << "load average after: " << bench::loadAverage() << std::endl;
    std::error_code ignored;
    std::filesystem::remove_all(folder, ignored);
    std::printf("ports %d boards %d p95 %.0f ms cpu %.3f\n", kStations * kPortsPerStation, kBoards, p95, cpu);
    return 0;
}
