// Command line, outcome mapping and terminal texts of flashvurn480-cli.
#include <gtest/gtest.h>

#include <cstdio>
#include <fstream>

#include "cli_options.h"
#include "run_outcome.h"
#include "progress_line.h"

namespace vurn {
namespace {

TEST(CliOptions, Accepted) {
    const std::string package = ::testing::TempDir() + "cli_options_package.bin";
    std::ofstream(package) << "x";
    CliOptions o;
    std::string error;
    ASSERT_TRUE(parseCliOptions({"--port", "/dev/ttyS0", "p=" + package, "--yes", "--log", "run.log", "--quiet"}, o,
                                error))
        << error;
    EXPECT_EQ(o.port, "/dev/ttyS0");
    EXPECT_EQ(o.packagePath, package);
    EXPECT_EQ(o.answer, AutoAnswer::Yes);
    EXPECT_EQ(o.logPath, "run.log");
    EXPECT_TRUE(o.quiet);
    EXPECT_FALSE(o.info);

    ASSERT_TRUE(parseCliOptions({"--info", "--port", "/dev/x"}, o, error));
    EXPECT_TRUE(o.info);
    ASSERT_TRUE(parseCliOptions({"--port", "/dev/x", "--no"}, o, error));
    EXPECT_EQ(o.answer, AutoAnswer::No);
    EXPECT_TRUE(o.packagePath.empty());
    EXPECT_TRUE(o.trustedKeys.empty());
    EXPECT_FALSE(o.requireSigned);
    ASSERT_TRUE(parseCliOptions({"--port", "/dev/x", "--trust", "a.pem", "--require-signed", "--trust", "b.pem"}, o,
                                error))
        << error;
    EXPECT_EQ(o.trustedKeys, (std::vector<std::string>{"a.pem", "b.pem"}));
    EXPECT_TRUE(o.requireSigned);
    ASSERT_TRUE(parseCliOptions({"--help"}, o, error));
    EXPECT_TRUE(o.help);
    ASSERT_TRUE(parseCliOptions({"/?"}, o, error));  // as Windows programs take it
    EXPECT_TRUE(o.help);
    ASSERT_TRUE(parseCliOptions({"--list-ports"}, o, error)) << error;
    EXPECT_TRUE(o.listPorts);
    EXPECT_TRUE(o.port.empty());
    std::remove(package.c_str());
}

// A number names COM<n> as the wizard's C= does, also when it comes twice.
TEST(CliOptions, PortByNumber) {
    CliOptions o;
    std::string error;
    ASSERT_TRUE(parseCliOptions({"--port", "3", "--port", "COM12", "--port", "0", "--yes"}, o, error)) << error;
    EXPECT_EQ(o.ports, (std::vector<std::string>{"COM3", "COM12", "0"}));
    EXPECT_EQ(o.port, "COM3");
    EXPECT_FALSE(parseCliOptions({"--port", "COM3", "--port", "3", "--yes"}, o, error));
    EXPECT_NE(error.find("--port COM3 is given twice"), std::string::npos) << error;
}

TEST(CliOptions, Refused) {
    const struct {
        std::vector<std::string> args;
        const char* errorPart;
    } cases[] = {
        {{}, "--port"},
        {{"--port"}, "--port needs a value"},
        {{"--port", "/dev/x", "--log"}, "--log needs a value"},
        {{"--port", "/dev/x", "--yes", "--no"}, "exclude"},
        {{"--port", "/dev/x", "P=/no/such/package.bin"}, "package file not found: /no/such/package.bin"},
        {{"--port", "/dev/x", "P="}, "package file not found"},
        {{"--port", "/dev/x", "--frobnicate"}, "unknown argument: --frobnicate"},
        {{"--port", "/dev/x", "--trust"}, "--trust needs a value"},
    };
    for (const auto& c : cases) {
        CliOptions o;
        std::string error;
        EXPECT_FALSE(parseCliOptions(c.args, o, error));
        EXPECT_NE(error.find(c.errorPart), std::string::npos) << error;
    }
}

TEST(RunOutcome, ExitCodes) {
    const auto facts = [](auto change) {
        RunFacts f;
        f.report.port = "/dev/ttyS9";
        change(f);
        return f;
    };
    const auto failed = [](RunFailure why, std::uint8_t step) {
        return [why, step](RunFacts& f) { f.report.failure = why, f.report.step = step; };
    };
    const IspStageResult completed{IspStageOutcome::Exited, 6};
    const struct {
        const char* name;
        RunFacts facts;
        int code;
        const char* messagePart;
    } cases[] = {
        {"programmed and ISP completed", facts([&](RunFacts& f) {
             f.report.engineStep = 36, f.flashProgrammed = true, f.isp = completed;
         }),
         kExitProgrammed, "ISP stage completed"},
        {"port in use", facts([](RunFacts& f) {
             f.report.failure = RunFailure::PortNotOpened, f.report.openFailure = serialio::OpenFailure::InUse;
         }),
         kExitPortNotOpened, "Port /dev/ttyS9 is in use by another program: close that program"},
        {"silent module", facts(failed(RunFailure::NoAnswer, 10)), kExitNoAnswer,
         "No answer from the module at step 10"},
        {"answered wrongly", facts(failed(RunFailure::WrongAnswer, 25)), kExitNoAnswer,
         "answered at step 25 (invitation to programming), but not with the awaited reply"},
        {"line lost", facts([](RunFacts& f) {
             f.report.failure = RunFailure::LineLost, f.report.step = 27, f.report.line = 3, f.report.lineCount = 30;
         }),
         kExitNoAnswer, "Line 3 of 30 lost"},
        {"refused", facts([](RunFacts& f) {
             f.report.failure = RunFailure::Refused, f.report.step = 13, f.report.statusByte = 0x8E;
         }),
         kExitRefused, "refused the programming (status 0x8E"},
        {"hung up", facts(failed(RunFailure::HungUp, 21)), kExitHungUp, "hung up at step 21"},
        {"internal", facts(failed(RunFailure::Internal, 35)), kExitInternal, "step 35"},
        {"declined", facts([](RunFacts& f) { f.report.engineStep = 14; }), kExitDeclined, "declined"},
        {"ISP failed after programming", facts([](RunFacts& f) {
             f.report.engineStep = 36, f.flashProgrammed = true, f.isp = {IspStageOutcome::Exited, 3};
         }),
         kExitIspFailed, "no answer from the module"},
        {"ISP stopped", facts([](RunFacts& f) {
             f.report.engineStep = 36, f.flashProgrammed = true, f.isp = {IspStageOutcome::Stopped, {}};
         }),
         kExitIspFailed, "did not finish in time"},
        {"ISP same version", facts([](RunFacts& f) {
             f.report.engineStep = 36, f.isp = {IspStageOutcome::Exited, 5},
             f.ispPanel = "ISP programing .Interrupted. The same program version";
         }),
         kExitIspFailed, "The same program version"},
        {"ISP only", facts([&](RunFacts& f) { f.report.engineStep = 36, f.isp = completed; }), kExitIspOnly, "skipped"},
        {"events removed", facts([](RunFacts& f) { f.report.engineStep = 32, f.flashProgrammed = true; }),
         kExitEventsRemoved, "Programming ISP?"},
        {"events not removed", facts([&](RunFacts& f) {
             f.report.engineStep = 36, f.flashProgrammed = true, f.report.eventsNotRemoved = true, f.isp = completed;
         }),
         kExitEventsNotRemoved, "were NOT removed"},
        {"ISP failure outranks events", facts([](RunFacts& f) {
             f.report.engineStep = 36, f.report.eventsNotRemoved = true, f.isp = {IspStageOutcome::Exited, 9};
         }),
         kExitIspFailed, "unknown code 9"},
        {"abort wins", facts([](RunFacts& f) { f.aborted = true, f.report.failure = RunFailure::NoAnswer; }),
         kExitAborted, "aborted"},
    };
    for (const auto& c : cases) {
        const RunOutcome o = decideOutcome(c.facts);
        EXPECT_EQ(o.exitCode, c.code) << c.name;
        EXPECT_NE(o.message.find(c.messagePart), std::string::npos) << c.name << ": " << o.message;
    }
}

TEST(StepTexts, ProgressLine) {
    EXPECT_EQ(progressLine(0, 1000, 0), "Flash programming 0% completed... [--------------------]");
    // Half of 10000 bytes in 2 s: 2500 B/s, 2 s to go.
    EXPECT_EQ(progressLine(50, 10000, 2000),
              "Flash programming 50% completed... [##########----------] 2500 B/s, 2 s left");
    EXPECT_EQ(progressLine(100, 10000, 4000).substr(0, 58),
              "Flash programming 100% completed... [####################]");
}

}  // namespace
}  // namespace vurn
