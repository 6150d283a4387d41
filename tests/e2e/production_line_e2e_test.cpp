// flashvurn480-cli driving four simulated modules at once, as a production
// line would: one log per port, one record per module, the end table.
#include <signal.h>

#include <algorithm>
#include <filesystem>
#include <map>
#include <memory>
#include <sstream>
#include <thread>

#include "e2e_fixture.h"
#include "json_line.h"

namespace vurn::e2e {
namespace {

namespace fs = std::filesystem;
using namespace std::chrono_literals;

// Runs several simulated modules side by side for one test. A module's index in sims_ is the order
// of its startModule call, and flashOf relies on that index matching the name it is given.
class ProductionLine : public EndToEnd {
protected:
    // A simulator on the link `name` in the test's directory.
    void startModule(const std::string& name, std::vector<std::string> options) {
        // The caller's options follow the common ones. The link and the flash file share the
        // module's name, so "a" gets the port path("a") and the file path("a.hex").
        std::vector<std::string> args = {"--link", path(name), "--flash-out", path(name + ".hex")};
        args.insert(args.end(), options.begin(), options.end());
        sims_.push_back(std::make_unique<test::Simulator>(args, path(name + ".sim")));
        ASSERT_FALSE(sims_.back()->slave().empty()) << sims_.back()->startError();
    }
    // Ends the simulator before reading its hex file, so a module can take part in no further run
    // after this call. The index and the name must belong to the same startModule call.
    MemoryImage flashOf(std::size_t sim, const std::string& name) {
        sims_[sim]->stop();
        EXPECT_TRUE(sims_[sim]->wait(30s).has_value());
        std::istringstream hex(readFile(path(name + ".hex")));
        return parseIntelHex(hex, name);
    }
    // Takes the whole argument list, ports included, so a test can name several ports or leave out
    // an answer such as --yes.
    CliRun runLine(const std::vector<std::string>& options) {
        std::vector<std::string> argv = {cliProgram()};
        argv.insert(argv.end(), options.begin(), options.end());
        ChildProcess cli(argv, path("line.out"), "", {"TMPDIR=" + path("tmp")});
        CliRun run;
        run.exitCode = cli.wait(600s);
        run.output = readFile(path("line.out"));
        return run;
    }

    // In the order the modules were started, which is the index flashOf takes.
    std::vector<std::unique_ptr<test::Simulator>> sims_;
};

// Splits without keeping the newlines. A last line lacking its newline still counts, and empty
// text gives no lines, so the sizes checked below are true line counts.
std::vector<std::string> linesOf(const std::string& text) {
    std::vector<std::string> lines;
    std::istringstream in(text);
    for (std::string line; std::getline(in, line);) lines.push_back(line);
    return lines;
}

TEST_F(ProductionLine, FourModulesAtOnceOneRefusing) {
    MemoryImage image;
    const std::string package = makePackage(60, image);
    // Only b ends with its flash untouched. Module c also ends with a code other than 0, but after
    // programming, so the checks below single out code 5 and treat 9 like 0.
    const struct {
        const char* name;
        std::vector<std::string> sim;
        int code;
        const char* outcome;
    } modules[] = {
        {"a", {}, 0, "0 programmed"},
        {"b", {"--boot-status", "8E"}, 5, "5 bootloader refused"},
        {"c", {"--app-version", "100010109"}, 9, "9 events removed, no ISP"},
        {"d", {}, 0, "0 programmed"},
    };
    std::vector<std::string> args = {"P=" + package, "--yes", "--log-dir", path("logs"), "--results",
                                      path("results.jsonl")};
    // One loop starts the simulators and lists the ports, so table row, port order and index in
    // sims_ agree; flashOf(i, m.name) below needs this.
    for (const auto& m : modules) {
        startModule(m.name, m.sim);
        args.insert(args.end(), {"--port", path(m.name)});
    }
    writeFile(path("results.jsonl"), "{\"kept\":true}\n");  // an earlier day's record
    const CliRun run = runLine(args);

    // The first code other than 0 in port order: b's, not c's.
    EXPECT_EQ(run.exitCode, 5) << run.output;
    const std::vector<std::string> results = linesOf(readFile(path("results.jsonl")));
    // The earlier record plus one for each of the four modules: the results file is appended to,
    // not replaced.
    ASSERT_EQ(results.size(), 5u) << readFile(path("results.jsonl"));
    EXPECT_EQ(results[0], "{\"kept\":true}");
    // "FlashVurn480: package 1.25 from ..., 9 lines, 4 ports"
    const auto linesAt = run.output.find(" lines, 4 ports");
    ASSERT_NE(linesAt, std::string::npos) << run.output;
    // Cuts out the word before " lines": linesAt is the space after the number and rfind gives the
    // space before it. In "..., 9 lines, 4 ports" they are two apart, so the length is 2 - 1 = 1
    // and the result "9".
    const std::string lineCount = run.output.substr(run.output.rfind(' ', linesAt - 1) + 1,
                                                    linesAt - run.output.rfind(' ', linesAt - 1) - 1);
    for (std::size_t i = 0; i < std::size(modules); ++i) {
        const auto& m = modules[i];
        const std::string port = path(m.name);
        // Not on a terminal: each port's lines carry its name.
        EXPECT_NE(run.output.find(port + ": [9] Device identification"), std::string::npos) << run.output;
        if (m.code != 5) {
            EXPECT_NE(run.output.find(port + ": [27] Flash programming 100%"), std::string::npos) << m.name;
        }
        // The end table: port, outcome, then the module's version before.
        bool inTable = false;
        // rfind with position 0 matches only at the start of the line. The space after the port
        // rules out the progress lines, where a colon follows it.
        for (const std::string& line : linesOf(run.output))
            inTable = inTable || (line.rfind(port + " ", 0) == 0 && line.find(m.outcome) != std::string::npos);
        EXPECT_TRUE(inTable) << m.name << "\n" << run.output;

        // The closing comma makes the code match whole: 5 is not found in a record with 50.
        const std::string head = "\"port\":\"" + port + "\",\"code\":" + std::to_string(m.code) + ",";
        // Looked up by port and code, so the test does not depend on the order in which the
        // modules finish.
        const auto record = std::find_if(results.begin(), results.end(),
                                         [&](const std::string& r) { return r.find(head) != std::string::npos; });
        ASSERT_NE(record, results.end()) << m.name;
        const std::string written = "\"lines_written\":" + (m.code == 5 ? std::string("0") : lineCount) + ",";
        EXPECT_NE(record->find(written), std::string::npos) << *record;

        // Its full log, named after the port, and no other port's.
        std::string logName = port.substr(1) + ".log";
        // The first slash is dropped and the others become underscores: /tmp/x/a is logged in
        // tmp_x_a.log.
        std::replace(logName.begin(), logName.end(), '/', '_');
        const std::string log = readFile(path("logs/" + logName));
        EXPECT_NE(log.find("port " + port + ", package"), std::string::npos) << logName;
        EXPECT_NE(log.find("TX:00 56 52 5A"), std::string::npos) << logName;
        // Compares pointers, not text; this is enough because both names come from the same table.
        for (const auto& other : modules)
            if (other.name != m.name) {
                EXPECT_EQ(log.find("port " + path(other.name) + ","), std::string::npos);
            }
        // Must stay after the run has ended, since it stops the simulator. The refused module has
        // to give an empty image, the others exactly the package's.
        const MemoryImage flash = flashOf(i, m.name);
        if (m.code == 5) EXPECT_TRUE(flash.empty()) << m.name;
        else EXPECT_TRUE(flash == image) << m.name;
    }
    EXPECT_NE(run.output.find(path("b") + ": The module's bootloader refused the programming (status 0x8E"),
              std::string::npos)
        << run.output;
    // Exactly one log per port and nothing else in the folder.
    EXPECT_EQ(std::distance(fs::directory_iterator(path("logs")), fs::directory_iterator()), 4);
    EXPECT_TRUE(leftovers().empty());
}

// Two modules whose events a run removed get the ISP stage alone, told as
// JSON lines that each name their port; a silent module is left as it is
// and its failure is the line's exit code, not hidden by the other's 10.
TEST_F(ProductionLine, IspStageAloneOnTwoPortsAsJsonLines) {
    startModule("a", {});
    startModule("b", {"--app-silent"});
    // The shell sends the program's stderr to its own file, so line.out holds stdout alone and
    // each of its lines can be required to parse as JSON. The word "bash" after the script becomes
    // $0, and "$@" starts at the program.
    const std::string script = "\"$@\" 2>\"" + path("line.err") + "\"";
    ChildProcess cli({"/bin/bash", "-c", script, "bash", cliProgram(), "--port", path("a"), "--port", path("b"),
                      "--isp-only", "--progress", "json"},
                     path("line.out"), "", {"TMPDIR=" + path("tmp")});
    EXPECT_EQ(cli.wait(300s), 4) << readFile(path("line.err"));
    // Keyed by port, so the size of 2 checked below means that both ports reported a result.
    std::map<std::string, test::JsonObject> results;
    std::size_t answers = 0;
    for (const std::string& line : linesOf(readFile(path("line.out")))) {
        auto object = test::parseJsonObject(line);
        ASSERT_TRUE(object) << line;
        const std::string port = object->strings["port"];
        EXPECT_TRUE(port == path("a") || port == path("b")) << line;
        if (object->strings["event"] == "result") results[port] = *object;
        if (object->strings["event"] == "answer") {
            ++answers;
            EXPECT_EQ(object->strings["by"], "--isp-only");
        }
    }
    EXPECT_EQ(answers, 2u);  // a's: No to the version, Yes to "Programming ISP?"
    ASSERT_EQ(results.size(), 2u);
    EXPECT_EQ(results[path("a")].others["code"], "10");
    EXPECT_EQ(results[path("b")].others["code"], "4");
    EXPECT_NE(readFile(path("line.err")).find("; the ISP stage alone"), std::string::npos);
    // The ISP stage alone programs no flash, neither on the module that answered nor on the silent
    // one.
    EXPECT_TRUE(flashOf(0, "a").empty());
    EXPECT_TRUE(flashOf(1, "b").empty());
    EXPECT_TRUE(leftovers().empty());
}

// Starts no simulator: device files stand in for ports, and each case must end with code 1 and its
// own message. The first gives two ports without an answer, the second uses one path as port and
// results file, the third names a log folder that is no folder.
TEST_F(ProductionLine, RefusedBeforeAnyPortIsTouched) {
    const struct {
        std::vector<std::string> args;
        const char* says;
    } cases[] = {
        {{"--port", "/dev/null", "--port", "/dev/zero"}, "give --yes or --no"},
        {{"--port", "/dev/null", "--yes", "--results", "/dev/null"}, "the results file /dev/null is the port"},
        {{"--port", "/dev/null", "--yes", "--log-dir", "/dev/null"}, "is not a directory"},
    };
    for (const auto& c : cases) {
        const CliRun run = runLine(c.args);
        EXPECT_EQ(run.exitCode, 1) << run.output;
        EXPECT_NE(run.output.find(c.says), std::string::npos) << run.output;
    }
}

}  // namespace
}  // namespace vurn::e2e
