// Four runs at once in one process, against four simulated modules on
// pseudo-terminals (a simulator each, or one for all), one of which hangs up
// mid-programming. Threaded: the
// ThreadSanitizer stage runs it to catch state the runs would share.
#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <memory>
#include <optional>
#include <sstream>
#include <thread>

#include <nlohmann/json.hpp>

#include "fingerprint_text.h"
#include "intel_hex.h"
#include "package.h"
#include "port_log_name.h"
#include "production_line.h"
#include "simulator.h"
#include "site_records.h"
#include "source_tree.h"
#include "system_crypto.h"
#include "temp_dir.h"

namespace vurn {
namespace {

namespace fs = std::filesystem;

std::string readAll(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    std::stringstream text;
    text << in.rdbuf();
    return text.str();
}

std::size_t lineCount(const std::string& path) {
    std::ifstream in(path);
    std::size_t n = 0;
    for (std::string line; std::getline(in, line);) ++n;
    return n;
}

MemoryImage readFlash(const std::string& path) {
    std::ifstream hex(path);
    return parseIntelHex(hex, path);
}

MemoryImage builtinImage() { return readFlash(test::builtinHexPath()); }

// The built-in package and the ISP tool, as the program loads them.
struct Loaded {
    std::unique_ptr<TLineList> lines;
    TFirmWare firmware{lines};
    std::optional<ResourceData> tool = findResource("RC_VURNH");
    bool ok() {
        digestPackageBytes(firmware);
        return firmware.LoadPackage("") && lines && tool;
    }
};

struct Module {
    std::string name;
    std::vector<std::string> simOptions;
    int exitCode;
    bool fullyProgrammed;
};

// How the four modules are simulated: a simulator process each, or one
// process serving all four, as a station with many ports is measured.
enum class Rig { ProcessPerModule, OneProcess };

class ProductionLineOnSimulatorRigs : public ::testing::TestWithParam<Rig> {};

TEST_P(ProductionLineOnSimulatorRigs, FourModulesAtOnceEachProgrammedAndRecorded) {
    test::TempDir dir("line_sim_");
    const Module modules[] = {
        {"m1", {}, 0, true},
        {"m2", {"--fault", "hangup:40"}, 13, false},  // the line dies at the 40th data line
        {"m3", {"--app-version", "100010109"}, 9, true},  // from 1.00: its events are removed
        {"m4", {}, 0, true},
    };
    std::vector<std::unique_ptr<test::Simulator>> sims;
    CliOptions options;
    options.answer = AutoAnswer::Yes;
    options.logDir = dir.path("logs");
    options.resultsPath = dir.path("results.jsonl");
    std::vector<std::string> together = {"--modules", std::to_string(std::size(modules))};
    for (std::size_t k = 0; k < std::size(modules); ++k) {
        const Module& m = modules[k];
        std::vector<std::string> args = {"--link", dir.path(m.name), "--flash-out", dir.path(m.name + ".hex")};
        args.insert(args.end(), m.simOptions.begin(), m.simOptions.end());
        if (GetParam() == Rig::ProcessPerModule) {
            sims.push_back(std::make_unique<test::Simulator>(args));
            ASSERT_FALSE(sims.back()->slave().empty()) << m.name;
        } else {
            together.insert(together.end(), {"--module", std::to_string(k + 1)});
            together.insert(together.end(), args.begin(), args.end());
        }
        options.ports.push_back(dir.path(m.name));
    }
    if (GetParam() == Rig::OneProcess) {
        sims.push_back(std::make_unique<test::Simulator>(together));
        ASSERT_EQ(sims.back()->slaves().size(), std::size(modules)) << sims.back()->startError();
    }
    options.port = options.ports.front();

    Loaded package;
    ASSERT_TRUE(package.ok());
    fs::create_directories(dir.path("tmp"));

    std::ostringstream out, err;
    LineSurroundings around{out, err, false, [](std::uint32_t ms) {
                                std::this_thread::sleep_for(std::chrono::milliseconds(ms));
                                return false;
                            },
                            {}, {}};
    around.isp.tempParent = dir.path("tmp");
    around.isp.pauseMs = 100;
    const int code = runProductionLine(options, package.firmware, *package.lines, around);

    // The first code other than 0 in the order the ports were given.
    EXPECT_EQ(code, 13) << out.str() << err.str();

    const MemoryImage builtin = builtinImage();
    std::ifstream results(options.resultsPath);
    std::vector<std::string> records;
    for (std::string line; std::getline(results, line);) records.push_back(line);
    ASSERT_EQ(records.size(), 4u) << readAll(options.resultsPath);

    // Every simulator writes its modules' flash files on the way out.
    for (auto& sim : sims) sim->stop();
    for (std::size_t i = 0; i < sims.size(); ++i)
        ASSERT_EQ(sims[i]->wait(std::chrono::seconds(30)).value_or(-1), 0) << "simulator " << i + 1;
    for (std::size_t i = 0; i < std::size(modules); ++i) {
        const Module& m = modules[i];
        const std::string port = options.ports[i];
        EXPECT_EQ(readFlash(dir.path(m.name + ".hex")) == builtin, m.fullyProgrammed) << m.name;

        // Its record, whichever line the module finished on.
        const std::string head = "\"port\":\"" + port + "\",\"code\":" + std::to_string(m.exitCode) + ",";
        const auto record = std::find_if(records.begin(), records.end(),
                                         [&](const std::string& r) { return r.find(head) != std::string::npos; });
        ASSERT_NE(record, records.end()) << m.name << ": " << readAll(options.resultsPath);
        const std::string lineCount = "\"lines_written\":" + std::to_string(package.lines->size()) + ",";
        EXPECT_EQ(record->find(lineCount) != std::string::npos, m.fullyProgrammed) << *record;
        EXPECT_NE(record->find(m.exitCode == 0 ? "\"reason\":null" : "\"reason\":\""), std::string::npos) << *record;
        EXPECT_NE(record->find("\"package_version\":\"1.25\""), std::string::npos) << *record;

        // Its own log, with its frames and nobody else's port.
        const std::string log = readAll(options.logDir + "/" + portLogName(port));
        EXPECT_NE(log.find("TX:"), std::string::npos) << m.name;
        // The ISP tool's own words are in the log of its port, not among
        // the board's lines.
        EXPECT_EQ(log.find("vurnh: ISP programming completed") != std::string::npos, m.exitCode == 0) << m.name;
        for (std::size_t j = 0; j < std::size(modules); ++j)
            EXPECT_EQ(log.find("port " + options.ports[j] + ",") != std::string::npos, i == j) << m.name;
    }
    // The end table names every port with its outcome.
    EXPECT_NE(out.str().find("13 line hung up"), std::string::npos) << out.str();
    EXPECT_NE(out.str().find("9 events removed, no ISP"), std::string::npos) << out.str();
    // Every ISP tool copy is gone again.
    EXPECT_TRUE(fs::is_empty(dir.path("tmp")));
}

INSTANTIATE_TEST_SUITE_P(Rigs, ProductionLineOnSimulatorRigs,
                         ::testing::Values(Rig::ProcessPerModule, Rig::OneProcess),
                         [](const ::testing::TestParamInfo<Rig>& rig) {
                             return rig.param == Rig::OneProcess ? "OneSimulatorForAll" : "SimulatorEach";
                         });

// A station on one port: a module is programmed, taken off, the next one
// put on and programmed, then Ctrl-C ends the station. Each module's label is
// asked before it is programmed, and its record goes both to --results and
// to the site's records file, the same record in both.
TEST(ProductionLineOnSimulators, StationProgramsEachModuleThatComes) {
    test::TempDir dir("station_sim_");
    Loaded package;
    ASSERT_TRUE(package.ok());
    fs::create_directories(dir.path("tmp"));
    CliOptions options;
    options.answer = AutoAnswer::Yes;
    options.station = true;
    options.resultsPath = dir.path("results.jsonl");
    options.ports = {dir.path("port")};
    options.port = options.ports.front();
    options.askModuleId = true;
    fs::create_directories(dir.path("site"));
    dir.write("site/records.conf", "file = " + dir.path("records.jsonl") + "\nstation = station 7\n");
    SiteRecords records(SettingsFolders{{dir.path("site")}, ""});
    ASSERT_TRUE(records.problems().empty()) << records.problems().front();

    // Each module leaves the line (its simulator ends) once its run is over.
    const auto module = [&](const std::string& name, std::vector<std::string> more) {
        std::vector<std::string> args = {"--link", options.port, "--flash-out", dir.path(name + ".hex"),
                                         "--exit-after-isp"};
        args.insert(args.end(), more.begin(), more.end());
        return std::make_unique<test::Simulator>(args);
    };
    auto first = module("first", {});
    std::unique_ptr<test::Simulator> second;
    std::ostringstream out, err;
    // The station waits for the next module twice: before the first, and
    // once the first has left the line.
    std::atomic<int> waits{0};
    // Plays the operator: puts the second module on once the station waits
    // for it, and presses Ctrl-C once the second is recorded.
    const auto operatorAt = [&](std::uint32_t ms) {
        std::this_thread::sleep_for(std::chrono::milliseconds(ms));
        if (waits == 2 && !second) second = module("second", {"--app-version", "100010109"});
        return lineCount(options.resultsPath) == 2;
    };
    LineSurroundings around{out, err, false, operatorAt, {}, {}};
    around.isp.tempParent = dir.path("tmp");
    around.isp.pauseMs = 100;
    around.watch.pause = [] { std::this_thread::sleep_for(std::chrono::milliseconds(50)); };
    around.watch.tell = [&](const std::string& state) {
        if (state == "waiting for the next module") ++waits;
    };
    around.records = &records;
    around.record = RecordSetup{"station", records.station(), "op", "", ""};
    int labels = 0;
    around.askModuleId = [&](const std::string&, const std::atomic<bool>&) {
        return std::optional<std::string>("SN-" + std::to_string(++labels));
    };
    const int code = runProductionLine(options, package.firmware, *package.lines, around);

    EXPECT_EQ(code, 9) << out.str() << err.str();
    const std::string kept = readAll(dir.path("records.jsonl"));
    EXPECT_EQ(kept, readAll(options.resultsPath));
    std::istringstream keptLines(kept);
    const auto builtIn = findResource("RC_DANE");
    ASSERT_TRUE(builtIn);
    int n = 0;
    for (std::string line; std::getline(keptLines, line);) {
        const auto r = nlohmann::json::parse(line);
        EXPECT_EQ(r["front_end"], "station");
        EXPECT_EQ(r["station"], "station 7");
        EXPECT_EQ(r["operator"], "op");
        EXPECT_EQ(r["module_id"], "SN-" + std::to_string(++n));
        EXPECT_EQ(r["package_sha256"],
                  fingerprintText(sha256Digest(std::string(reinterpret_cast<const char*>(builtIn->data), builtIn->size))));
        EXPECT_TRUE(r["package_file"].is_null());
    }
    EXPECT_EQ(n, 2) << kept;
    EXPECT_EQ(first->wait(std::chrono::seconds(10)).value_or(-1), 0);
    ASSERT_TRUE(second);
    second->stop();
    second->wait(std::chrono::seconds(30));
    EXPECT_TRUE(readFlash(dir.path("first.hex")) == builtinImage());
    EXPECT_TRUE(readFlash(dir.path("second.hex")) == builtinImage());
    const std::string results = readAll(options.resultsPath);
    EXPECT_EQ(lineCount(options.resultsPath), 2u) << results;
    const auto first9 = results.find("\"code\":0,");
    const auto second9 = results.find("\"code\":9,");
    EXPECT_LT(first9, second9) << results;
    EXPECT_NE(results.find("\"module_version\":\"1.00\""), std::string::npos) << results;
    EXPECT_TRUE(fs::is_empty(dir.path("tmp")));
}

}  // namespace
}  // namespace vurn
