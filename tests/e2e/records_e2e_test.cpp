// Every run of flashvurn480-cli leaves its record in the site's records file
// (records.conf in the user's settings folder, which the fixture points into
// the test's directory): the single run, a line of two, a full disk.
#include <filesystem>
#include <fstream>
#include <regex>
#include <set>
#include <sstream>

#include <nlohmann/json.hpp>

#include "e2e_fixture.h"
#include "file_size_limit.h"
#include "fingerprint_text.h"
#include "system_crypto.h"
#include "tool_version.h"

namespace vurn::e2e {
namespace {

namespace fs = std::filesystem;
using namespace std::chrono_literals;
using Json = nlohmann::json;

class Records : public EndToEnd {
protected:
    void configure(const std::string& text) {
        fs::create_directories(path("config/flashvurn480"));
        writeFile(path("config/flashvurn480/records.conf"), text);
    }
    std::vector<Json> records() const {
        std::vector<Json> out;
        std::istringstream in(readFile(path("records.jsonl")));
        for (std::string line; std::getline(in, line);) out.push_back(Json::parse(line));
        return out;
    }
};

std::string sha256Hex(const std::string& bytes) { return fingerprintText(sha256Digest(bytes)); }

// What every record holds whatever the front end: its own id, when it ran,
// which tool and which exact package bytes.
void expectCommonFields(const Json& r, const std::string& packagePath, const std::string& packageBytes) {
    EXPECT_EQ(r["schema"], 1);
    EXPECT_TRUE(std::regex_match(r["record_id"].get<std::string>(),
                                 std::regex("[0-9a-f]{8}-[0-9a-f]{4}-4[0-9a-f]{3}-[89ab][0-9a-f]{3}-[0-9a-f]{12}")))
        << r["record_id"];
    EXPECT_EQ(r["tool_version"], toolVersion());
    EXPECT_EQ(r["package_sha256"], sha256Hex(packageBytes));
    EXPECT_EQ(r["package_file"], fs::path(packagePath).filename().string());
    EXPECT_TRUE(r["package_missing"].is_null());
    const std::regex utc("\\d{4}-\\d\\d-\\d\\dT\\d\\d:\\d\\d:\\d\\dZ");
    EXPECT_TRUE(std::regex_match(r["started"].get<std::string>(), utc)) << r["started"];
    // Same format, so text order is time order.
    EXPECT_LE(r["started"].get<std::string>(), r["time"].get<std::string>());
}

TEST_F(Records, SingleRunKeepsItsRecordWithTheLabelAndTheOperatorGiven) {
    MemoryImage image;
    const std::string package = makePackage(20, image);
    configure("# the bench's records\nfile = " + path("records.jsonl") + "\nstation = bench 3\noperator = site op\n");
    startSim();
    const CliRun run = runCli({"P=" + package, "--yes", "--module-id", "SN-0001 \xC3\xA9", "--operator", "Ann"});
    ASSERT_EQ(run.exitCode, 0) << run.output;
    // "FlashVurn480: package 1.25 from ..., 4 lines, port ...": the package's data lines.
    std::smatch banner;
    ASSERT_TRUE(std::regex_search(run.output, banner, std::regex(", (\\d+) lines, port "))) << run.output;

    const std::vector<Json> written = records();
    ASSERT_EQ(written.size(), 1u) << readFile(path("records.jsonl"));
    const Json& r = written[0];
    expectCommonFields(r, package, readFile(package));
    EXPECT_EQ(r["front_end"], "cli");
    EXPECT_EQ(r["port"], link());
    EXPECT_EQ(r["code"], 0);
    EXPECT_EQ(r["station"], "bench 3");
    EXPECT_EQ(r["operator"], "Ann");  // --operator over the setting
    EXPECT_EQ(r["module_id"], "SN-0001 \xC3\xA9");
    EXPECT_EQ(r["lines_written"], std::stoi(banner[1]));
    EXPECT_TRUE(stopSimAndReadFlash() == image);
}

TEST_F(Records, LineOfTwoKeepsOneRecordPerModule) {
    MemoryImage image;
    const std::string package = makePackage(12, image);
    configure("file = " + path("records.jsonl") + "\nstation=line 1\n");
    std::vector<std::unique_ptr<test::Simulator>> sims;
    for (const char* name : {"a", "b"}) {
        sims.push_back(std::make_unique<test::Simulator>(
            std::vector<std::string>{"--link", path(name), "--flash-out", path(std::string(name) + ".hex")},
            path(std::string(name) + ".sim")));
        ASSERT_FALSE(sims.back()->slave().empty()) << sims.back()->startError();
    }
    ChildProcess cli({cliProgram(), "P=" + package, "--yes", "--port", path("a"), "--port", path("b")},
                     path("line.out"), "", {"TMPDIR=" + path("tmp")});
    ASSERT_EQ(cli.wait(600s), 0) << readFile(path("line.out"));

    const std::vector<Json> written = records();
    ASSERT_EQ(written.size(), 2u) << readFile(path("records.jsonl"));
    std::set<std::string> ports, ids;
    for (const Json& r : written) {
        expectCommonFields(r, package, readFile(package));
        EXPECT_EQ(r["front_end"], "line");
        EXPECT_EQ(r["station"], "line 1");
        EXPECT_FALSE(r["operator"].is_null());  // the login name by default
        EXPECT_TRUE(r["module_id"].is_null());
        EXPECT_EQ(r["code"], 0);
        ports.insert(r["port"].get<std::string>());
        ids.insert(r["record_id"].get<std::string>());
    }
    EXPECT_EQ(ports, (std::set<std::string>{path("a"), path("b")}));
    EXPECT_EQ(ids.size(), 2u);
}

// A record that cannot be written is told; the module was programmed all
// the same and the exit code says so.
TEST_F(Records, FullDiskLeavesTheOutcomeAsItWas) {
    MemoryImage image;
    const std::string package = makePackage(8, image);
    // The records file is as large as the disk lets a file grow: the ISP
    // tool's copy still fits, the record does not.
    const std::string records = path("records.jsonl");
    constexpr std::uintmax_t kDiskLimit = 4u << 20;
    { std::ofstream(records, std::ios::binary); }
    fs::resize_file(records, kDiskLimit);
    configure("file = " + records + "\n");
    startSim();
    CliRun run;
    {
        const test::FileSizeLimit full(kDiskLimit);
        run = runCli({"P=" + package, "--yes"});
    }
    EXPECT_EQ(run.exitCode, 0) << run.output;
    EXPECT_NE(run.output.find("cannot write the record of " + link() + ": cannot write the records file " + records),
              std::string::npos)
        << run.output;
    EXPECT_EQ(fs::file_size(records), kDiskLimit);
    EXPECT_TRUE(stopSimAndReadFlash() == image);
}

// A setting with a typing error writes nothing anywhere, says where the
// error is, and does not stop the run.
TEST_F(Records, BadSettingIsToldAndTheRunGoesOn) {
    MemoryImage image;
    const std::string package = makePackage(8, image);
    configure("file = " + path("records.jsonl") + "\nstaton = bench\n");
    startSim();
    const CliRun run = runCli({"P=" + package, "--yes"});
    EXPECT_EQ(run.exitCode, 0) << run.output;
    EXPECT_NE(run.output.find(path("config/flashvurn480/records.conf") + " line 2: unknown key \"staton\""),
              std::string::npos)
        << run.output;
    EXPECT_FALSE(fs::exists(path("records.jsonl")));
}

}  // namespace
}  // namespace vurn::e2e
