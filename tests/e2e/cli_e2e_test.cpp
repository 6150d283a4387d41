// Whole runs of flashvurn480-cli against the simulated module.
#include <ostream>
#include <signal.h>

#include <sstream>
#include <thread>

#include "e2e_fixture.h"

namespace vurn::e2e {
namespace {

using namespace std::chrono_literals;

bool contains(const std::string& text, const std::string& part) { return text.find(part) != std::string::npos; }

// A module whose application is 1.24: the package 1.25 is newer and no events
// need removing, so the run goes through to the ISP stage.
const std::vector<std::string> kUpToDateApp = {"--app-version", "124010125"};

// Without a P= option the CLI uses its built-in package, so the flash the simulator hands back is
// compared with builtinImage(). Exit code 0 stands for both stages done, and the log and screen
// texts checked in between show that neither was skipped.
TEST_F(EndToEnd, BuiltInPackageIsFlashedAndIspStageCompletes) {
    startSim(kUpToDateApp);
    const CliRun run = runCli({"--yes"});
    EXPECT_EQ(run.exitCode, 0) << run.output;
    EXPECT_TRUE(contains(run.output, "is a newer version for this device !")) << run.output;
    EXPECT_TRUE(contains(run.output, "[22] Memory erasing completed"));
    EXPECT_TRUE(contains(run.output, "Flash programming 100% completed..."));
    EXPECT_TRUE(contains(run.output, "[ISP] ISP programing .ISP programming completed (lime)"));
    EXPECT_TRUE(contains(run.output, "[39] Disconnect RS 232 wire"));
    EXPECT_TRUE(contains(run.log, "startProc(): Start process"));
    EXPECT_TRUE(contains(run.log, "czytajWersjeBoota(): Ask about version "));
    EXPECT_TRUE(leftovers().empty());
    EXPECT_TRUE(stopSimAndReadFlash() == builtinImage());
}

// Both runs talk to the same simulator, so the second meets the module as the first left it. The
// first programs the flash, removes the events and ends with 9 before any ISP output. The second
// writes no flash lines, as its log has no progLn(), so the final image must come from the first
// run alone.
TEST_F(EndToEnd, EventsRemovalRestsThenASecondRunDoesTheIspStageAlone) {
    MemoryImage image;
    const std::string package = makePackage(40, image);
    startSim({"--app-version", "100010109"});  // application 1.00: moving past 1.00 removes the events
    const CliRun first = runCli({"P=" + package, "--yes"});
    EXPECT_EQ(first.exitCode, 9) << first.output;
    EXPECT_TRUE(contains(first.output, "Flash programming this version software will remove events"));
    EXPECT_TRUE(contains(first.output, "[31] Events removing ..."));
    EXPECT_TRUE(contains(first.output, "[32] Events removed"));
    EXPECT_FALSE(contains(first.output, "[ISP]"));
    EXPECT_TRUE(contains(first.log, "resetBootLanmIWejscieWAppli(): wOczek 00 6A 61 76 61 "));

    // The typed lines are used in the order of the questions: n declines the flash programming, y
    // then accepts the ISP stage. Exit code 10 tells this outcome apart from the 0 of a whole run.
    const CliRun second = runCli({"P=" + package}, "n\ny\n");
    EXPECT_EQ(second.exitCode, 10) << second.output;
    EXPECT_TRUE(contains(second.output, "Programming ISP?"));
    EXPECT_TRUE(contains(second.output, "[ISP] ISP programing .ISP programming completed (lime)"));
    EXPECT_FALSE(contains(second.log, "progLn()"));
    EXPECT_TRUE(leftovers().empty());
    EXPECT_TRUE(stopSimAndReadFlash() == image);
}

// The module reports 1.26 against a package of 1.25, so the CLI warns and asks. With both
// questions answered n it ends with 6, never asks for the bootloader's version and leaves the
// flash empty.
TEST_F(EndToEnd, OlderPackageAskedAboutAndDeclined) {
    MemoryImage image;
    const std::string package = makePackage(10, image, "1.25");
    startSim({"--app-version", "126010125"});
    const CliRun run = runCli({"P=" + package}, "n\nn\n");
    EXPECT_EQ(run.exitCode, 6) << run.output;
    EXPECT_TRUE(contains(run.output, "is NOT a newer version for this device !"));
    EXPECT_TRUE(contains(run.log, "breakProc(): Start procesu"));
    EXPECT_FALSE(contains(run.log, "czytajWersjeBoota"));
    EXPECT_TRUE(stopSimAndReadFlash().empty());
}

// The package is newer here, so only --no can be the reason for the refusal. It ends with the same
// code 6 as typing n to both questions.
TEST_F(EndToEnd, NoOptionDeclines) {
    startSim(kUpToDateApp);
    const CliRun run = runCli({"--no"});
    EXPECT_EQ(run.exitCode, 6) << run.output;
    EXPECT_TRUE(stopSimAndReadFlash().empty());
}

// With no version from the module there is nothing to compare, so the run programs the flash
// without a prompt. The typed input is empty, so no answer could come from there, and exit code 0
// shows that none was needed.
TEST_F(EndToEnd, SilentApplicationVersionIsNoFailure) {
    MemoryImage image;
    const std::string package = makePackage(20, image);
    startSim({"--app-silent"});
    const CliRun run = runCli({"P=" + package});  // no question is asked
    EXPECT_EQ(run.exitCode, 0) << run.output;
    EXPECT_FALSE(contains(run.output, "[y/n]"));
    EXPECT_TRUE(stopSimAndReadFlash() == image);
}

TEST_F(EndToEnd, LostAndDamagedRepliesAreCoveredByResends) {
    MemoryImage image;
    const std::string package = makePackage(40, image);
    startSim({"--app-version", "124010125", "--fault", "drop:6", "--fault", "drop:10", "--fault", "bit7:8",
              "--fault", "noise:9"});
    const CliRun run = runCli({"P=" + package, "--yes"});
    EXPECT_EQ(run.exitCode, 0) << run.output;
    // A lost acknowledgement shows as the same frame written twice in a row.
    std::istringstream log(run.log);
    std::string line, previousTx;
    int resends = 0;
    // Only TX lines are compared, each with the TX line before it, so whatever else is logged
    // between two sendings does not hide a resend. TX lines A, A, B count one resend, while A, B,
    // A count none. previousTx starts empty, which no TX line equals, so the first frame is not
    // counted.
    while (std::getline(log, line)) {
        if (line.rfind("TX:", 0) != 0) continue;
        if (line == previousTx) ++resends;
        previousTx = line;
    }
    // The bound matches the two drop faults. It is a minimum because the other two faults may
    // cause resends of their own.
    EXPECT_GE(resends, 2);
    EXPECT_TRUE(stopSimAndReadFlash() == image);
}

// One row of the failure table. The name also becomes the suffix of the test's name, so it must be
// unique and made of characters GoogleTest accepts there. messagePart is the reason the run gives,
// and shownPart is the panel it must have shown.
struct FailureCase {
    const char* name;
    std::vector<std::string> simOptions;
    int exitCode;
    const char* messagePart;
    const char* shownPart;
};

// Rows print as their names, not their bytes, in test listings.
void PrintTo(const FailureCase& row, std::ostream* out) { *out << row.name; }

class EndToEndFailures : public EndToEnd, public ::testing::WithParamInterface<FailureCase> {};

// Each row gets the same 30-line package and --yes, so only the simulator's options decide how the
// run ends. The private copy of the ISP tool must be gone after a failure as well. The simulator
// is left running for TearDown to end.
TEST_P(EndToEndFailures, EndsInTheRightStepWithNothingLeft) {
    const FailureCase& c = GetParam();
    MemoryImage image;
    const std::string package = makePackage(30, image);
    startSim(c.simOptions);
    const CliRun run = runCli({"P=" + package, "--yes"});
    EXPECT_EQ(run.exitCode, c.exitCode) << run.output;
    EXPECT_TRUE(contains(run.output, c.messagePart)) << run.output;
    EXPECT_TRUE(contains(run.output, c.shownPart)) << run.output;
    EXPECT_TRUE(leftovers().empty());
}

// Two rows stop in device identification and one during flash programming, each with a [2] error
// panel. The last fails in the ISP stage, after the flash is done, so it shows the [39] panel and
// gives its reason in the message.
INSTANTIATE_TEST_SUITE_P(
    Faults, EndToEndFailures,
    ::testing::Values(
        FailureCase{"NoPresence", {"--app-version", "124010125", "--fault", "silent:10"}, 4,
                    "No answer from the module at step 10", "[2] Error !  Device identification"},
        FailureCase{"RefusedStatus", {"--app-version", "124010125", "--boot-status", "0E"}, 5,
                    "bootloader refused", "[2] Error !  Device identification"},
        FailureCase{"HangUpWhileProgramming", {"--app-version", "124010125", "--fault", "hangup:5"}, 13,
                    "The serial line hung up at step 27", "[2] Error !  Flash programming"},
        FailureCase{"IspSameVersion", {"--app-version", "124010125", "--isp-outcome", "same-version"}, 7,
                    "Interrupted. The same program version", "[39] Disconnect RS 232 wire"}),
    [](const auto& info) { return std::string(info.param.name); });

// startSim is not called, so nothing has created the path that link() names and opening the port
// fails.
TEST_F(EndToEnd, PortThatCannotBeOpened) {
    const CliRun run = runCli({"--yes"});  // no simulator behind the link
    EXPECT_EQ(run.exitCode, 3) << run.output;
    EXPECT_TRUE(contains(run.output, "Port " + link() + " does not exist: check that the serial adapter is plugged in"))
        << run.output;
    EXPECT_TRUE(contains(run.output, "[2] Error !  Flash programming starting")) << run.output;
    EXPECT_TRUE(contains(run.log, "startProc()->not Comm.Open(): Start process"));
}

// The 200 equal bytes are no valid package, and --yes does not override that check. The simulator
// runs all the same, so that its empty flash can show that nothing was programmed.
TEST_F(EndToEnd, InvalidPackageIsRefusedBeforeAnythingIsSent) {
    writeFile(path("bad.bin"), std::string(200, '\x5A'));
    startSim(kUpToDateApp);
    const CliRun run = runCli({"P=" + path("bad.bin"), "--yes"});
    EXPECT_EQ(run.exitCode, 2) << run.output;
    EXPECT_TRUE(contains(run.output, "Selected file is not valid for"));
    EXPECT_TRUE(stopSimAndReadFlash().empty());
}

// Nobody was asked, so the question's warning is not printed; the outcome
// says what the abort left the module in.
TEST_F(EndToEnd, CtrlCWhileProgrammingAbortsAndSaysTheModuleWaitsInItsBootloader) {
    startSim({"--app-version", "124010125", "--pace", "9600"});
    // runCli returns only when the program has ended, so the child is started here directly, with
    // the same log file and TMPDIR, to be signalled while it runs.
    std::vector<std::string> argv = {cliProgram(), "--port", link(), "--yes", "--log", path("cli.log")};
    ChildProcess cli(argv, path("cli.out"), "", {"TMPDIR=" + path("tmp")});
    const auto end = std::chrono::steady_clock::now() + 120s;
    // The first progLn() in the log marks that programming has begun; a signal sent sooner would
    // interrupt some other stage. The deadline only ends the polling, so after 120 s the signal is
    // sent anyway and the checks below decide.
    while (!contains(readFile(path("cli.log")), "progLn()") && std::chrono::steady_clock::now() < end)
        std::this_thread::sleep_for(50ms);
    cli.signal(SIGINT);
    // Had SIGINT killed the process, wait would give -2, so 8 shows that the CLI caught the signal
    // and ended by itself.
    EXPECT_EQ(cli.wait(120s), 8);
    const std::string output = readFile(path("cli.out"));
    EXPECT_FALSE(contains(output, "Termintation of programming will make the device unusable !")) << output;
    EXPECT_FALSE(contains(output, "Are you sure to terminate programming ?")) << output;
    EXPECT_TRUE(contains(output, "[1] Interrupted ! Flash programming")) << output;
    EXPECT_TRUE(contains(output, "Programming aborted by the user: the module is left in its bootloader, and the "
                                 "next run programs it"))
        << output;
    EXPECT_TRUE(contains(readFile(path("cli.log")), "breakProc(): Start procesu"));
    EXPECT_TRUE(leftovers().empty());
}

}  // namespace
}  // namespace vurn::e2e
