// Stations delivering to the real records service under trouble: whole
// runs of flashvurn480-cli against the simulator and `--deliver-records`,
// with the service down, killed, its PostgreSQL restarted, the station
// killed, the outbox's disk full, and the same outbox sent twice. Each
// record must end up stored exactly once. On SQLite here, and on PostgreSQL
// too in scripts/test-stages/45-records.sh.
#include <signal.h>

#include <filesystem>
#include <fstream>
#include <iostream>
#include <map>
#include <set>
#include <sstream>
#include <thread>

#include <nlohmann/json.hpp>

#include "e2e_fixture.h"
#include "file_size_limit.h"
#include "event_stream.h"
#include "records_service.h"
#include "wait_until.h"

namespace vurn::e2e {
namespace {

namespace fs = std::filesystem;
using namespace std::chrono_literals;
using Json = nlohmann::json;
using test::RunningService;

const std::string kWaitsTail = "for the records service; they go with the next run or "
                               "`flashvurn480-cli --deliver-records`";

// A station: its token in a file only its owner reads, and its outbox.
struct Station {
    std::string name;
    std::string tokenFile;
    std::string outbox;
};

class Delivery : public EndToEnd, public ::testing::WithParamInterface<std::string> {
protected:
    void SetUp() override {
        EndToEnd::SetUp();
        database_ = test::databaseUrl(GetParam(), folder());
        viewer_ = test::addToken("add-viewer", test::uniqueName("viewer"), database_, folder());
        station_ = addStation("station");
    }

    test::Folder folder() const { return test::Folder(fs::path(path("."))); }

    Station addStation(const std::string& label) {
        Station station{test::uniqueName(label), path(label + ".token"), path(label + ".jsonl")};
        writeFile(station.tokenFile, test::addToken("add-station", station.name, database_, folder()) + "\n");
        fs::permissions(station.tokenFile, fs::perms::owner_read | fs::perms::owner_write);
        return station;
    }

    // records.conf of the test's user: the outbox, the service, the token.
    void configure(int port) {
        fs::create_directories(path("config/flashvurn480"));
        writeFile(path("config/flashvurn480/records.conf"),
                  "file = " + station_.outbox + "\nserver = " + server(port) + "\ntoken-file = " + station_.tokenFile +
                      "\n");
    }
    static std::string server(int port) { return "http://127.0.0.1:" + std::to_string(port); }

    std::unique_ptr<RunningService> startService(int port = 0) {
        return std::make_unique<RunningService>(folder(), database_,
                                                std::vector<std::string>{"--listen", "127.0.0.1:" + std::to_string(port)});
    }
    // A port the service listened on and no longer does.
    int downServicePort() {
        auto service = startService();
        const int port = service->port();
        service->kill();
        return port;
    }

    // `--deliver-records` for the configured station (or the options given).
    CliRun deliver(const std::vector<std::string>& options = {}, const std::vector<std::string>& environment = {}) {
        std::vector<std::string> argv = {cliProgram(), "--deliver-records"};
        argv.insert(argv.end(), options.begin(), options.end());
        const std::string out = path(test::uniqueName("deliver") + ".out");
        CliRun run;
        {
            ChildProcess cli(argv, out, "", environment);
            run.exitCode = cli.wait(300s);
        }
        run.output = readFile(out);
        return run;
    }

    // How often each record id of `station` is stored.
    std::map<std::string, int> stored(const RunningService& service, const Station& station) const {
        std::map<std::string, int> counts;
        for (const Json& record : test::readBack(service, viewer_, "station=" + station.name + "&limit=10000"))
            ++counts[record["record_id"].get<std::string>()];
        return counts;
    }

    // The ids in an outbox, in order.
    static std::vector<std::string> outboxIds(const std::string& outbox) {
        std::vector<std::string> ids;
        std::istringstream in(readFile(outbox));
        for (std::string line; std::getline(in, line);) ids.push_back(Json::parse(line)["record_id"]);
        return ids;
    }

    // Each record of the outbox stored once, and nothing else.
    void expectEachStoredOnce(const RunningService& service, const Station& station) const {
        const std::vector<std::string> ids = outboxIds(station.outbox);
        const std::map<std::string, int> counts = stored(service, station);
        EXPECT_EQ(counts.size(), std::set<std::string>(ids.begin(), ids.end()).size());
        for (const std::string& id : ids) EXPECT_EQ(counts.count(id) ? counts.at(id) : 0, 1) << id;
        for (const auto& [id, count] : counts) EXPECT_EQ(count, 1) << id;
        // Everything remembered as delivered.
        EXPECT_EQ(readFile(station.outbox + ".delivered"), std::to_string(fs::file_size(station.outbox)) + "\n");
    }

    static void writeOutbox(const std::string& outbox, std::size_t count) {
        std::ofstream out(outbox, std::ios::binary | std::ios::app);
        for (std::size_t i = 0; i < count; ++i) out << test::sampleRecord().dump() << '\n';
    }

    std::string database_;
    std::string viewer_;
    Station station_;
};

TEST_P(Delivery, ServiceDownWhileALineOfFourProgramsThenEachRecordGoesOnce) {
    MemoryImage image;
    const std::string package = makePackage(12, image);
    const int port = downServicePort();
    configure(port);
    std::vector<std::string> simArgs = {"--modules", "4"}, cliArgs = {cliProgram(), "P=" + package, "--yes"};
    for (int k = 1; k <= 4; ++k) {
        const std::string modulePort = path("p" + std::to_string(k));
        simArgs.insert(simArgs.end(), {"--module", std::to_string(k), "--link", modulePort});
        cliArgs.insert(cliArgs.end(), {"--port", modulePort});
    }
    test::Simulator sim(simArgs, path("sim.out"));
    ASSERT_EQ(sim.slaves().size(), 4u) << sim.startError();
    {
        ChildProcess line(cliArgs, path("line.out"), "", {"TMPDIR=" + path("tmp")});
        ASSERT_EQ(line.wait(600s), 0) << readFile(path("line.out"));
    }
    const std::string said = readFile(path("line.out"));
    EXPECT_NE(said.find("the records service at " + server(port) + ": the server cannot be reached"),
              std::string::npos)
        << said;
    EXPECT_NE(said.find("4 records wait " + kWaitsTail), std::string::npos) << said;
    ASSERT_EQ(outboxIds(station_.outbox).size(), 4u);

    const auto service = startService(port);
    const CliRun delivered = deliver();
    EXPECT_EQ(delivered.exitCode, 0) << delivered.output;
    EXPECT_NE(delivered.output.find("4 records delivered to the records service\n"), std::string::npos)
        << delivered.output;
    expectEachStoredOnce(*service, station_);
}

TEST_P(Delivery, ServiceKilledDuringABatchThenEachRecordIsStoredOnce) {
    // Many batches (500 records each): the kill lands after the first.
    writeOutbox(station_.outbox, 9000);
    auto service = startService();
    const int port = service->port();
    configure(port);
    {
        ChildProcess cli({cliProgram(), "--deliver-records"}, path("killed.out"));
        ASSERT_TRUE(test::waitUntil([&] { return fs::exists(station_.outbox + ".delivered"); }, 60s))
            << readFile(path("killed.out"));
        service->kill();
        EXPECT_EQ(cli.wait(120s), 14) << readFile(path("killed.out"));
    }
    const std::string said = readFile(path("killed.out"));
    EXPECT_NE(said.find("the records service at " + server(port) + ": "), std::string::npos) << said;
    EXPECT_NE(said.find(" wait " + kWaitsTail), std::string::npos) << said;

    service = startService(port);
    const CliRun again = deliver();
    EXPECT_EQ(again.exitCode, 0) << again.output;
    expectEachStoredOnce(*service, station_);
}

// FLASHVURN480_RECORDS_TEST_POSTGRES_RESTART (the records test stage)
// restarts the PostgreSQL server under the service.
TEST_P(Delivery, PostgresRestartedWhileStationsDeliverLosesNothingAndStoresNothingTwice) {
    const char* restart = std::getenv("FLASHVURN480_RECORDS_TEST_POSTGRES_RESTART");
    if (GetParam() != "postgresql" || !restart) GTEST_SKIP() << "needs the records test stage's PostgreSQL";
    const auto service = startService();
    std::vector<Station> stations = {station_, addStation("second"), addStation("third")};
    // Each station's outbox in its own data folder, found there by default.
    const auto environment = [&](std::size_t s) {
        const std::string state = path("state" + std::to_string(s));
        return std::vector<std::string>{"XDG_STATE_HOME=" + state, "XDG_CONFIG_HOME=" + path("no-config")};
    };
    for (std::size_t s = 0; s < stations.size(); ++s) {
        fs::create_directories(path("state" + std::to_string(s)) + "/flashvurn480");
        stations[s].outbox = path("state" + std::to_string(s)) + "/flashvurn480/records.jsonl";
        writeOutbox(stations[s].outbox, 4000);
    }
    const auto options = [&](std::size_t s) {
        return std::vector<std::string>{"--records-server", server(service->port()), "--records-token-file",
                                        stations[s].tokenFile};
    };
    {
        std::vector<std::unique_ptr<ChildProcess>> delivering;
        for (std::size_t s = 0; s < stations.size(); ++s) {
            std::vector<std::string> argv = {cliProgram(), "--deliver-records"};
            const auto more = options(s);
            argv.insert(argv.end(), more.begin(), more.end());
            delivering.push_back(
                std::make_unique<ChildProcess>(argv, path("restart" + std::to_string(s) + ".out"), "", environment(s)));
        }
        ASSERT_TRUE(test::waitUntil([&] { return fs::exists(stations[0].outbox + ".delivered"); }, 60s));
        EXPECT_EQ(std::system(restart), 0);
        int cutShort = 0;
        for (std::size_t s = 0; s < delivering.size(); ++s) {
            const auto code = delivering[s]->wait(300s);
            const std::string said = readFile(path("restart" + std::to_string(s) + ".out"));
            EXPECT_TRUE(code == 0 || code == 14) << said;
            if (code != 14) continue;
            ++cutShort;
            EXPECT_NE(said.find("the records service cannot reach its database now (HTTP 503); the records go when "
                                "it can\n"),
                      std::string::npos)
                << said;
        }
        std::cout << "deliveries cut short by the restart: " << cutShort << " of " << stations.size() << "\n";
    }
    // What did not go while the database was away goes with the next delivery.
    for (std::size_t s = 0; s < stations.size(); ++s) {
        CliRun run;
        for (int attempt = 0; attempt < 20; ++attempt) {
            run = deliver(options(s), environment(s));
            if (run.exitCode == 0) break;
            std::this_thread::sleep_for(500ms);
        }
        EXPECT_EQ(run.exitCode, 0) << run.output;
        expectEachStoredOnce(*service, stations[s]);
    }
}

TEST_P(Delivery, StationKilledRightAfterAModuleEndedDeliversItsRecordOnceLater) {
    MemoryImage image;
    const std::string package = makePackage(8, image);
    const auto service = startService();
    configure(service->port());
    startSim();
    // The service takes connections but answers none, so the station is still
    // at its end, waiting for the delivery, when it is killed: answered at
    // once, it could deliver and exit before a busy machine let this test see
    // the record on disk.
    ::kill(service->pid(), SIGSTOP);
    {
        ChildProcess cli({cliProgram(), "--port", link(), "P=" + package, "--yes"}, path("killed.out"), "",
                         {"TMPDIR=" + path("tmp")});
        // The record is on disk as the run ends; its delivery is under way.
        ASSERT_TRUE(test::waitUntil(
            [&] {
                const std::string text = readFile(station_.outbox);
                return !text.empty() && text.back() == '\n';
            },
            300s))
            << readFile(path("killed.out"));
        cli.signal(SIGKILL);
        EXPECT_EQ(cli.wait(30s), -SIGKILL) << readFile(path("killed.out"));
    }
    // What the killed station had sent may still be stored: the delivery
    // below must then find it stored already, not store it twice.
    ::kill(service->pid(), SIGCONT);
    ASSERT_EQ(outboxIds(station_.outbox).size(), 1u);
    const CliRun delivered = deliver();
    EXPECT_EQ(delivered.exitCode, 0) << delivered.output;
    expectEachStoredOnce(*service, station_);
    EXPECT_TRUE(stopSimAndReadFlash() == image);
}

TEST_P(Delivery, OutboxOnAFullDiskLeavesTheOutcomeAndSaysTheRecordIsLost) {
    MemoryImage image;
    const std::string package = makePackage(8, image);
    const auto service = startService();
    configure(service->port());
    // An outbox of delivered records as large as the disk lets a file grow:
    // the ISP tool's copy still fits, the new record does not.
    while (!fs::exists(station_.outbox) || fs::file_size(station_.outbox) < (4u << 20)) writeOutbox(station_.outbox, 500);
    const auto limit = fs::file_size(station_.outbox);
    writeFile(station_.outbox + ".delivered", std::to_string(limit) + "\n");
    startSim();
    CliRun run;
    {
        const test::FileSizeLimit full(limit);
        run = runCli({"P=" + package, "--yes"});
    }
    EXPECT_EQ(run.exitCode, 0) << run.output;
    EXPECT_NE(run.output.find("cannot write the record of " + link() + ": cannot write the records file " +
                              station_.outbox + ": File too large; it does not reach the records service either\n"),
              std::string::npos)
        << run.output;
    EXPECT_EQ(run.output.find(kWaitsTail), std::string::npos) << run.output;
    EXPECT_EQ(fs::file_size(station_.outbox), limit);
    EXPECT_TRUE(stored(*service, station_).empty());
    EXPECT_TRUE(stopSimAndReadFlash() == image);
}

// A resend of what was delivered (its `.delivered` lost) makes no second
// row; the service counts it as stored before.
TEST_P(Delivery, TheSameOutboxDeliveredTwiceStoresNoSecondRow) {
    writeOutbox(station_.outbox, 3);
    const auto service = startService();
    configure(service->port());
    const CliRun first = deliver();
    EXPECT_EQ(first.exitCode, 0) << first.output;
    EXPECT_NE(first.output.find("3 records delivered to the records service\n"), std::string::npos) << first.output;

    fs::remove(station_.outbox + ".delivered");
    const CliRun second = deliver();
    EXPECT_EQ(second.exitCode, 0) << second.output;
    EXPECT_NE(second.output.find("3 records delivered to the records service (3 of them stored already)\n"),
              std::string::npos)
        << second.output;
    expectEachStoredOnce(*service, station_);
}

// A board connected while a station's run goes on sees the run as the
// station's user does: its steps in order, its percentages, its answer and
// its end, every event naming the station, the port and the record the run
// makes, and the module's version as soon as the module has told it.
TEST_P(Delivery, ARunsLiveEventsReachABoardWithItsRecordId) {
    MemoryImage image;
    const std::string package = makePackage(40, image);
    const auto service = startService();
    configure(service->port());
    test::EventStream board(service->port(), viewer_);
    ASSERT_TRUE(board.waitForHello());
    startSim();
    const CliRun run = runCli({"P=" + package, "--yes"});
    ASSERT_EQ(run.exitCode, 0) << run.output;
    ASSERT_TRUE(board.waitFor(
        [](const test::EventStream::Events& events) { return !events.empty() && events.back()["event"] == "result"; },
        60s));
    const auto events = board.events();
    const std::vector<std::string> ids = outboxIds(station_.outbox);
    ASSERT_EQ(ids.size(), 1u);
    std::vector<int> steps;
    int lastPercent = -1;
    for (const Json& event : events) {
        EXPECT_EQ(event["station"], station_.name) << event;
        EXPECT_EQ(event["port"], link()) << event;
        EXPECT_EQ(event["record_id"], ids[0]) << event;
        EXPECT_TRUE(event["time"].is_string()) << event;
        if (event["event"] == "step") steps.push_back(event["step"]);
        // Told from the version question on (the simulator's application is 1.24).
        if (event["event"] == "question" || event["event"] == "progress")
            EXPECT_EQ(event.value("module_version", ""), "1.24") << event;
        if (event["event"] == "progress") {
            EXPECT_GT(event["percent"].get<int>(), lastPercent) << event;
            lastPercent = event["percent"];
        }
    }
    // The wizard's steps of a whole update, in the order it lights them.
    const std::vector<int> expected = {7, 9, 21, 22, 26, 27, 30, 36, 39};
    EXPECT_EQ(steps, expected);
    EXPECT_EQ(lastPercent, 100);
    EXPECT_EQ(events.back()["outcome"], "programmed");
    EXPECT_EQ(stopSimAndReadFlash(), image);
}

INSTANTIATE_TEST_SUITE_P(Databases, Delivery, ::testing::ValuesIn(test::testDatabases()),
                         [](const auto& info) { return info.param; });

}  // namespace
}  // namespace vurn::e2e
