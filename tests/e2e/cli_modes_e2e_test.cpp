// flashvurn480-cli's modes for programs and stations: --progress json, the
// ISP stage alone, --quiet, and the advice each failure gives.
#include <filesystem>
#include <sstream>

#include "e2e_fixture.h"
#include "json_line.h"

namespace vurn::e2e {
namespace {

using namespace std::chrono_literals;

bool contains(const std::string& text, const std::string& part) { return text.find(part) != std::string::npos; }

class CliModes : public EndToEnd {
protected:
    // The command line with stdout and stderr in files of their own.
    CliRun runSplit(const std::vector<std::string>& options) {
        std::vector<std::string> argv = {"/bin/bash", "-c", "\"$@\" 2>\"" + path("err.txt") + "\"", "bash",
                                         cliProgram()};
        argv.insert(argv.end(), options.begin(), options.end());
        ChildProcess cli(argv, path("out.txt"), "", {"TMPDIR=" + path("tmp")});
        CliRun run;
        run.exitCode = cli.wait(600s);
        run.output = readFile(path("out.txt"));
        run.log = readFile(path("err.txt"));
        return run;
    }

    // Every line of `text` as a JSON object; a line that is not one fails.
    static std::vector<test::JsonObject> jsonLines(const std::string& text) {
        std::vector<test::JsonObject> objects;
        std::istringstream in(text);
        for (std::string line; std::getline(in, line);) {
            const auto object = test::parseJsonObject(line);
            EXPECT_TRUE(object) << "not a JSON object: " << line;
            if (object) objects.push_back(*object);
        }
        return objects;
    }

    static std::size_t count(const std::vector<test::JsonObject>& objects, const std::string& event) {
        std::size_t n = 0;
        for (const auto& o : objects) n += o.strings.count("event") && o.strings.at("event") == event;
        return n;
    }
};

struct JsonCase {
    const char* name;
    std::vector<std::string> sim;
    int exitCode;
    std::size_t progress;  // at least this many percent events (the package has a few lines)
};

// Rows print as their names, not their bytes, in test listings.
void PrintTo(const JsonCase& row, std::ostream* out) { *out << row.name; }

// One ctest test per row: each is a run in real time, and side by side they
// take the longer one's time, not the sum.
class ProgressJson : public CliModes, public ::testing::WithParamInterface<JsonCase> {};

// Standard output holds JSON lines alone, each naming its port, and the last
// is the module's record with the run's exit code; people's lines go to
// standard error.
TEST_P(ProgressJson, OfAWholeRunAndOfAFailedOne) {
    const JsonCase& c = GetParam();
    MemoryImage image;
    const std::string package = makePackage(30, image);
    startSim(c.sim);
    const CliRun run = runSplit({"--port", link(), "P=" + package, "--yes", "--progress", "json"});
    EXPECT_EQ(run.exitCode, c.exitCode) << run.log;
    const auto objects = jsonLines(run.output);
    ASSERT_FALSE(objects.empty()) << run.output;
    for (const auto& o : objects) {
        EXPECT_TRUE(o.strings.count("event")) << run.output;
        EXPECT_EQ(o.strings.count("port") ? o.strings.at("port") : "", link());
    }
    EXPECT_EQ(count(objects, "question"), 1u);
    EXPECT_EQ(count(objects, "answer"), 1u);
    EXPECT_GE(count(objects, "step"), 2u);
    EXPECT_GE(count(objects, "progress"), c.progress);
    test::JsonObject last = objects.back();
    EXPECT_EQ(last.strings["event"], "result");
    EXPECT_EQ(last.others["code"], std::to_string(c.exitCode));
    EXPECT_EQ(last.strings["package_version"], "1.25");
    if (c.exitCode == 0) {
        EXPECT_EQ(last.others["reason"], "null");
        EXPECT_NE(last.others["lines_written"], "0");
        EXPECT_TRUE(contains(run.output, "\"percent\":100,")) << run.output;
        EXPECT_TRUE(contains(run.log, "Module programmed; ISP stage completed")) << run.log;
    } else {
        EXPECT_TRUE(contains(last.strings["reason"], "No answer from the module at step 10"));
    }
    for (const auto& o : objects)
        if (o.strings.count("event") && o.strings.at("event") == "progress") {
            EXPECT_TRUE(o.others.count("percent") && o.others.count("bytes_per_second") &&
                        o.others.count("seconds_left"));
        }
    EXPECT_TRUE(leftovers().empty());
    stopSimAndReadFlash();
}

INSTANTIATE_TEST_SUITE_P(
    CliModes, ProgressJson,
    ::testing::Values(JsonCase{"WholeRun", {"--app-version", "124010125"}, 0, 3},
                      JsonCase{"NoPresence", {"--app-version", "124010125", "--fault", "silent:10"}, 4, 0}),
    [](const auto& info) { return std::string(info.param.name); });

// After a run that removed the module's events, --isp-only runs the ISP
// stage alone, as No then Yes in the wizard; a module that gives no version
// is left as it is, never asked for its presence.
TEST_F(CliModes, IspStageAloneAfterEventsRemoved) {
    MemoryImage image;
    const std::string package = makePackage(20, image);
    startSim({"--app-version", "100010109", "--report", path("report.jsonl")});
    const CliRun first = runCli({"P=" + package, "--yes"});
    EXPECT_EQ(first.exitCode, 9) << first.output;
    EXPECT_TRUE(contains(first.output, "the ISP stage was not run: run again with --isp-only")) << first.output;
    const CliRun second = runCli({"P=" + package, "--isp-only"});
    EXPECT_EQ(second.exitCode, 10) << second.output;
    EXPECT_TRUE(contains(second.output, "Continue with programming ? [y/n] no")) << second.output;
    EXPECT_TRUE(contains(second.output, "Programming ISP? [y/n] yes")) << second.output;
    EXPECT_TRUE(contains(second.output, "[ISP] ISP programing .ISP programming completed (lime)"));
    EXPECT_FALSE(contains(second.log, "progLn()"));
    EXPECT_TRUE(stopSimAndReadFlash() == image);

    std::filesystem::remove(path("report.jsonl"));
    startSim({"--app-silent", "--report", path("report.jsonl")});
    const CliRun silent = runCli({"P=" + package, "--isp-only"}, "", 60s);
    EXPECT_EQ(silent.exitCode, 4) << silent.output;
    EXPECT_TRUE(contains(silent.output, "No answer from the module at step 9")) << silent.output;
    EXPECT_TRUE(contains(silent.output, "a whole run programs such a module")) << silent.output;
    EXPECT_TRUE(stopSimAndReadFlash().empty());
    // Nothing but the version request: no presence request, which would
    // switch a module to its bootloader.
    const std::vector<std::string> frames = reportedFrames(path("report.jsonl"));
    for (const std::string& frame : frames) EXPECT_TRUE(contains(frame, "version-request")) << frame;
    EXPECT_GE(frames.size(), 1u);
    EXPECT_TRUE(leftovers().empty());
}

// A module that stops answering at the reset: the ISP tool then gets no
// answer either, and the advice is a whole run, not the stage alone.
TEST_F(CliModes, UnacknowledgedResetThenSilentIspAdvisesAWholeRun) {
    MemoryImage image;
    const std::string package = makePackage(8, image);
    startSim({"--app-version", "124010125", "--fault", "silent:30"});
    const CliRun run = runCli({"P=" + package, "--yes"});
    EXPECT_EQ(run.exitCode, 7) << run.output;
    EXPECT_TRUE(contains(run.output, "may still sit in its bootloader")) << run.output;
    EXPECT_TRUE(contains(run.output, "run again without --isp-only to program it")) << run.output;
    EXPECT_TRUE(leftovers().empty());
}

// --quiet: the outcome alone, no question echoed, no tool line.
TEST_F(CliModes, QuietPrintsOnlyTheOutcome) {
    MemoryImage image;
    const std::string package = makePackage(6, image);
    startSim({"--app-version", "124010125"});
    const CliRun yes = runCli({"P=" + package, "--yes", "--quiet"});
    EXPECT_EQ(yes.exitCode, 0) << yes.output;
    EXPECT_EQ(yes.output, "Module programmed; ISP stage completed\n");
    const CliRun typed = runCli({"P=" + package, "--quiet"}, "n\ny\n");
    EXPECT_EQ(typed.exitCode, 10) << typed.output;
    EXPECT_EQ(typed.output, "ISP stage completed; flash programming was skipped\n");
    EXPECT_TRUE(contains(typed.log, "runIspTool() VURNH: vurnh: ISP programming completed"));
}

}  // namespace
}  // namespace vurn::e2e
