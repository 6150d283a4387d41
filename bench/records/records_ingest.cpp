// Records per second through HTTP into the records service, on SQLite and
// (with FLASHVURN480_RECORDS_TEST_POSTGRES) PostgreSQL, with 1, 8 and 64
// stations posting batches of 100 at once, and the service's resident
// memory. Last line: "ingest postgresql N records/s sqlite M records/s",
// the figures with 64 stations.
#include <atomic>
#include <chrono>
#include <filesystem>
#include <fstream>
#include <iostream>
#include <map>
#include <thread>

#include "figures.h"
#include "records_service.h"

namespace {

using namespace vurn::test;

// 12800 records are 128 batches of 100, which divide evenly among 1, 8 and 64 stations: 128, 16
// and 2 batches each. Other values would have to keep this, or the loads would differ in size.
constexpr std::size_t kRecordsPerRun = 12800;
constexpr std::size_t kBatchSize = 100;

// Records per second of `stations` posting all their batches at once.
double ingest(const RunningService& service, const std::string& token, int stations, bool& allStored) {
    const std::size_t batchesEach = kRecordsPerRun / kBatchSize / static_cast<std::size_t>(stations);
    // The bodies are built before the clock starts, so making and serialising records is not part
    // of the rate.
    std::vector<std::vector<std::string>> bodies(static_cast<std::size_t>(stations));
    for (auto& station : bodies)
        for (std::size_t b = 0; b < batchesEach; ++b) {
            nlohmann::json batch = nlohmann::json::array();
            for (std::size_t r = 0; r < kBatchSize; ++r) batch.push_back(sampleRecord());
            station.push_back(batch.dump());
        }
    std::atomic<bool> failed{false};
    const auto start = std::chrono::steady_clock::now();
    std::vector<std::thread> posters;
    // The threads hold references to `bodies`, `failed` and the service; they are joined before
    // any of these goes away.
    for (const auto& station : bodies)
        posters.emplace_back([&] {
            for (const auto& body : station) {
                const auto res = service.post(token, body);
                if (!res || res->status != 200) {
                    // exchange returns the old value, so only the first failure is printed. The
                    // posters carry on with their remaining batches.
                    if (!failed.exchange(true))
                        std::cerr << "a batch failed: "
                                  << (res ? std::to_string(res->status) + " " + res->body : httplib::to_string(res.error()))
                                  << std::endl;
                }
            }
        });
    for (auto& poster : posters) poster.join();
    const double seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
    allStored = !failed;
    // Counts what was posted, stored or not, so the rate means something only when `allStored` is
    // true.
    return static_cast<double>(batchesEach * kBatchSize * bodies.size()) / seconds;
}

}  // namespace

int main() {
    char folder[] = "/tmp/records_ingest_XXXXXX";
    if (!::mkdtemp(folder)) return 1;
    const Folder dir{std::filesystem::path(folder)};
    std::map<std::string, double> at64;
    std::cout << "load average before: " << bench::loadAverage() << "\n";
    for (const auto& kind : testDatabases()) {
        const std::string database = databaseUrl(kind, dir);
        const std::string token = addToken("add-station", uniqueName("bench"), database, dir);
        // One service takes the three loads in turn, so the 64-station load meets a database
        // already holding the records of the first two. It ends with this pass of the loop, before
        // the next database's turn.
        RunningService service(dir, database);
        for (const int stations : {1, 8, 64}) {
            bool allStored = false;
            const double rate = ingest(service, token, stations, allStored);
            std::cout << kind << ", " << stations << " station(s): " << static_cast<long>(rate) << " records/s"
                      << (allStored ? "" : " (SOME BATCHES FAILED)") << std::endl;
            // A load with failures counts as 0, which the last line shows differently from a
            // database that was not tested ("-").
            if (stations == 64) at64[kind] = allStored ? rate : 0;
        }
        // The figures come in KiB: 204800 would print as 200 MiB. The peak covers the service's
        // whole life, the smaller loads included.
        std::cout << kind << ": service resident memory after 64 stations " << service.memoryKiB("VmRSS") / 1024
                  << " MiB, peak " << service.memoryKiB("VmHWM") / 1024 << " MiB" << std::endl;
    }
    std::cout << "load average after: " << bench::loadAverage() << "\n";
    std::error_code ignored;
    std::filesystem::remove_all(folder, ignored);
    std::cout << "ingest";
    // Both names are printed in a fixed order whatever was tested, so the last line keeps one form
    // for whoever parses it.
    for (const auto& kind : {"postgresql", "sqlite"}) {
        std::cout << " " << kind << " ";
        if (at64.count(kind)) std::cout << static_cast<long>(at64[kind]);
        else std::cout << "-";
        std::cout << " records/s";
    }
    std::cout << std::endl;
    return 0;
}
