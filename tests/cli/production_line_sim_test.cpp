// Four runs at once in one process, against four simulated modules on
// pseudo-terminals, one of which hangs up mid-programming. Threaded: the
// ThreadSanitizer stage runs it to catch state the runs would share.
#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <memory>
#include <sstream>
#include <thread>

#include "intel_hex.h"
#include "package.h"
#include "port_log_name.h"
#include "production_line.h"
#include "simulator_process.h"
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

struct Module {
    std::string name;
    std::vector<std::string> simOptions;
    int exitCode;
    bool fullyProgrammed;
};

TEST(ProductionLineOnSimulators, FourModulesAtOnceEachProgrammedAndRecorded) {
    testing::TempDir dir("line_sim_");
    const Module modules[] = {
        {"m1", {}, 0, true},
        {"m2", {"--fault", "hangup:40"}, 13, false},  // the line dies at the 40th data line
        {"m3", {"--app-version", "100010109"}, 9, true},  // from 1.00: its events are removed
        {"m4", {}, 0, true},
    };
    std::vector<std::unique_ptr<testing::Simulator>> sims;
    CliOptions options;
    options.answer = AutoAnswer::Yes;
    options.logDir = dir.path("logs");
    options.resultsPath = dir.path("results.jsonl");
    for (const Module& m : modules) {
        std::vector<std::string> args = {"--link", dir.path(m.name), "--flash-out", dir.path(m.name + ".hex")};
        args.insert(args.end(), m.simOptions.begin(), m.simOptions.end());
        sims.push_back(std::make_unique<testing::Simulator>(args));
        ASSERT_FALSE(sims.back()->slave().empty()) << m.name;
        options.ports.push_back(dir.path(m.name));
    }
    options.port = options.ports.front();

    std::unique_ptr<TLineList> lines;
    TFirmWare firmware(lines);
    ASSERT_TRUE(firmware.LoadPackage(""));
    ASSERT_TRUE(lines);
    const auto tool = findResource("RC_VURNH");
    ASSERT_TRUE(tool);
    fs::create_directories(dir.path("tmp"));

    std::ostringstream out, err;
    LineSurroundings around{out, err, false, [](std::uint32_t ms) {
                                std::this_thread::sleep_for(std::chrono::milliseconds(ms));
                                return false;
                            },
                            {}, {}};
    around.isp.tempParent = dir.path("tmp");
    around.isp.pauseMs = 100;
    const int code = runProductionLine(options, firmware, *lines, *tool, around);

    // The first code other than 0 in the order the ports were given.
    EXPECT_EQ(code, 13) << out.str() << err.str();

    std::ifstream builtinHex(VURN_BUILTIN_HEX);
    const MemoryImage builtin = parseIntelHex(builtinHex, "builtin");
    std::ifstream results(options.resultsPath);
    std::vector<std::string> records;
    for (std::string line; std::getline(results, line);) records.push_back(line);
    ASSERT_EQ(records.size(), 4u) << readAll(options.resultsPath);

    for (std::size_t i = 0; i < std::size(modules); ++i) {
        const Module& m = modules[i];
        const std::string port = options.ports[i];
        sims[i]->stop();
        ASSERT_EQ(sims[i]->waitExit(30000), 0) << m.name;
        std::ifstream hex(dir.path(m.name + ".hex"));
        const MemoryImage flash = parseIntelHex(hex, m.name);
        EXPECT_EQ(flash == builtin, m.fullyProgrammed) << m.name;

        // Its record, whichever line the module finished on.
        const std::string head = "\"port\":\"" + port + "\",\"code\":" + std::to_string(m.exitCode) + ",";
        const auto record = std::find_if(records.begin(), records.end(),
                                         [&](const std::string& r) { return r.find(head) != std::string::npos; });
        ASSERT_NE(record, records.end()) << m.name << ": " << readAll(options.resultsPath);
        const std::string lineCount = "\"lines_written\":" + std::to_string(lines->size()) + ",";
        EXPECT_EQ(record->find(lineCount) != std::string::npos, m.fullyProgrammed) << *record;
        EXPECT_NE(record->find(m.exitCode == 0 ? "\"reason\":null" : "\"reason\":\""), std::string::npos) << *record;
        EXPECT_NE(record->find("\"package_version\":\"1.25\""), std::string::npos) << *record;

        // Its own log, with its frames and nobody else's port.
        const std::string log = readAll(options.logDir + "/" + portLogName(port));
        EXPECT_NE(log.find("TX:"), std::string::npos) << m.name;
        for (std::size_t j = 0; j < std::size(modules); ++j)
            EXPECT_EQ(log.find("port " + options.ports[j] + ",") != std::string::npos, i == j) << m.name;
    }
    // The end table names every port with its outcome.
    EXPECT_NE(out.str().find("13 line hung up"), std::string::npos) << out.str();
    EXPECT_NE(out.str().find("9 events removed, no ISP"), std::string::npos) << out.str();
    // Every ISP tool copy is gone again.
    EXPECT_TRUE(fs::is_empty(dir.path("tmp")));
}

}  // namespace
}  // namespace vurn
