// flashvurn480-cli as scripts drive it: signals, output pipes that close early,
// and --info, each against the simulated module in a child process.
#include <signal.h>

#include <filesystem>
#include <sstream>
#include <thread>

#include "e2e_fixture.h"

namespace vurn::e2e {
namespace {

using namespace std::chrono_literals;

bool contains(const std::string& text, const std::string& part) { return text.find(part) != std::string::npos; }

std::size_t lineCount(const std::string& text) {
    std::size_t n = 0;
    for (char ch : text) n += ch == '\n';
    return n;
}

// Waits until `file` holds `part`; false when `limit` passed first.
bool waitFor(const std::string& file, const std::string& part, std::chrono::seconds limit) {
    const auto end = std::chrono::steady_clock::now() + limit;
    while (!contains(readFile(file), part)) {
        if (std::chrono::steady_clock::now() > end) return false;
        std::this_thread::sleep_for(20ms);
    }
    return true;
}

using CliScripting = EndToEnd;

// Each of these must stop the programming as the wizard's Abort does: the
// interrupted panel, then why the module waits in its bootloader, exit 8,
// nothing left behind; no warning of a question nobody was asked.
TEST_F(CliScripting, EverySignalThatEndsARunAbortsItAndSaysWhatItLeft) {
    const std::pair<int, const char*> signals[] = {
        {SIGINT, "SIGINT"}, {SIGTERM, "SIGTERM"}, {SIGHUP, "SIGHUP"}, {SIGQUIT, "SIGQUIT"}};
    for (const auto& [sig, name] : signals) {
        SCOPED_TRACE(name);
        std::filesystem::remove(path("cli.log"));  // the last case's log would pass for this one
        startSim({"--app-version", "124010125", "--pace", "9600"});
        std::vector<std::string> argv = {cliProgram(), "--port", link(), "--yes", "--log", path("cli.log")};
        ChildProcess cli(argv, path("cli.out"), "", {"TMPDIR=" + path("tmp")});
        ASSERT_TRUE(waitFor(path("cli.log"), "progLn()", 120s));
        cli.signal(sig);
        EXPECT_EQ(cli.wait(120s), 8);
        const std::string output = readFile(path("cli.out"));
        EXPECT_EQ(output.find("Termintation of programming will make the device unusable !"), std::string::npos)
            << output;
        const auto interrupted = output.find("[1] Interrupted ! Flash programming");
        const auto left = output.find("the module is left in its bootloader, and the next run programs it");
        ASSERT_NE(interrupted, std::string::npos) << output;
        ASSERT_NE(left, std::string::npos) << output;
        EXPECT_LT(interrupted, left) << output;
        EXPECT_TRUE(contains(readFile(path("cli.log")), "breakProc(): Start procesu"));
        EXPECT_TRUE(leftovers().empty());
        stopSimAndReadFlash();
    }
}

// A signal while the ISP tool holds the port is refused: the tool finishes,
// its private copy is removed and the run ends as it would have.
TEST_F(CliScripting, SignalDuringTheIspStageLetsTheToolFinish) {
    startSim({"--app-version", "124010125"});
    MemoryImage image;
    const std::string package = makePackage(4, image);
    std::vector<std::string> argv = {cliProgram(), "--port", link(), "P=" + package, "--yes", "--log", path("cli.log")};
    ChildProcess cli(argv, path("cli.out"), "", {"TMPDIR=" + path("tmp")});
    ASSERT_TRUE(waitFor(path("cli.log"), path("tmp") + "/flashvurn480-", 120s)) << readFile(path("cli.out"));
    cli.signal(SIGHUP);
    std::this_thread::sleep_for(300ms);
    cli.signal(SIGTERM);
    const auto exitCode = cli.wait(120s);
    const std::string output = readFile(path("cli.out"));
    EXPECT_EQ(exitCode, 0) << output;
    EXPECT_TRUE(contains(output, "The ISP stage is running and cannot be interrupted; it ends by itself.")) << output;
    EXPECT_TRUE(contains(output, "[ISP] ISP programing .ISP programming completed (lime)")) << output;
    EXPECT_TRUE(leftovers().empty());
    EXPECT_TRUE(stopSimAndReadFlash() == image);
}

// `2>&1 | head -n 1` closes the pipe after the first line; the run must go
// on to the end and program the module all the same, its ISP tool included,
// which writes its last line after the pipe has closed.
TEST_F(CliScripting, OutputPipeClosedEarlyDoesNotStopTheRun) {
    startSim({"--app-version", "124010125"});
    MemoryImage image;
    const std::string package = makePackage(6, image);
    const std::string script = "\"$@\" 2>&1 | head -n 1 > \"" + path("head.out") + "\"; echo \"${PIPESTATUS[0]}\" > \"" +
                               path("status.txt") + "\"";
    ChildProcess shell({"/bin/bash", "-c", script, "bash", cliProgram(), "--port", link(), "P=" + package, "--yes",
                        "--log", path("cli.log")},
                       path("shell.out"), "", {"TMPDIR=" + path("tmp")});
    EXPECT_EQ(shell.wait(300s), 0);
    EXPECT_EQ(readFile(path("status.txt")), "0\n") << readFile(path("cli.log"));
    EXPECT_EQ(lineCount(readFile(path("head.out"))), 1u);
    EXPECT_TRUE(contains(readFile(path("cli.log")), "runIspTool() exit code 6"));
    EXPECT_TRUE(contains(readFile(path("cli.log")), "runIspTool() VURNH: vurnh: ISP programming completed"));
    EXPECT_TRUE(leftovers().empty());
    EXPECT_TRUE(stopSimAndReadFlash() == image);
}

// --info asks the application for its version and for nothing else.
TEST_F(CliScripting, InfoAsksOnlyForTheVersion) {
    struct Case {
        const char* what;
        std::vector<std::string> sim;
        int exitCode;
        std::vector<std::string> shown;
    };
    const Case cases[] = {
        {"older module",
         {"--app-version", "124010125"},
         0,
         {"Module:  application 1.24, built 2025-01-01", "Package: 1.25", "built-in",
          "the package is newer than the module's firmware; on Yes program the flash, then run the ISP stage"}},
        {"same version, newer build",
         {"--app-version", "125010126"},
         0,
         {"Module:  application 1.25, built 2026-01-01", "is NOT newer"}},
        {"module at 1.00",
         {"--app-version", "100010109"},
         0,
         {"Module:  application 1.00", "remove the module's stored events"}},
        {"silent application", {"--app-silent"}, 4, {"Module:  no answer to the version request within 5 s"}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        std::vector<std::string> sim = c.sim;
        sim.insert(sim.end(), {"--report", path("report.jsonl")});
        startSim(sim);
        const CliRun run = runCli({"--info"}, "", 60s);
        EXPECT_EQ(run.exitCode, c.exitCode) << run.output;
        for (const std::string& part : c.shown) EXPECT_TRUE(contains(run.output, part)) << part << "\n" << run.output;
        EXPECT_TRUE(contains(run.log, "TX:00 56 52 5A")) << run.log;
        EXPECT_TRUE(stopSimAndReadFlash().empty());
        const std::vector<std::string> frames = reportedFrames(path("report.jsonl"));
        for (const std::string& frame : frames) EXPECT_TRUE(contains(frame, "version-request")) << frame;
        EXPECT_GE(frames.size(), 1u);
        EXPECT_TRUE(leftovers().empty());
    }
}

}  // namespace
}  // namespace vurn::e2e
