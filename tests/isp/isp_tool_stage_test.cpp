/*
 * Runs the ISP stage with real child processes: small shell scripts take the place of the embedded
 * tool, and the stage copies, starts and waits for them. The wizard's event list is the main
 * evidence, because it holds the port's closing, log lines, steps, panels and status texts in the
 * order they happened. The fixture's runStage builds a new stage from the current options and
 * keeps its result, so a test changes the port name, options or folder rights first and checks
 * events, result and leftover files afterwards.
 */
#include "isp_tool_stage.h"

#include <gtest/gtest.h>
#include <signal.h>
#include <sys/stat.h>
#include <unistd.h>

#include <chrono>
#include <filesystem>
#include <fstream>
#include <thread>

#include "fake_port.h"
#include "files.h"
#include "isp_port_argument.h"
#include "recording_wizard.h"
#include "temp_dir.h"

namespace vurn {
namespace {

namespace fs = std::filesystem;
using Events = std::vector<std::string>;
using test::readFile;

// The port's closing goes into the wizard's events, in order with its calls.
class RecordingPort : public test::FakePort {
public:
    explicit RecordingPort(test::RecordingWizard& wizard) : wizard_(wizard) {}
    void Close() override {
        // Noted before the base class closes, and also when the port was not open, as in these
        // tests.
        wizard_.note("close");
        FakePort::Close();
    }

private:
    test::RecordingWizard& wizard_;
};

class IspToolStageTest : public ::testing::Test {
protected:
    void SetUp() override {
        port_.setDeviceName("/dev/ttyVURN");
        // Takes its rights from the umask. The stage refuses a folder that the group or others may
        // write to without the sticky bit, so a umask such as 022 is assumed.
        fs::create_directory(parent_);
        options_.tempParent = parent_.string();
    }

    // Runs the stage with `tool` as the embedded tool image.
    void runStage(const std::string& tool) {
        // Kept in a member because the stage gets only a pointer and a size; the size is explicit,
        // so images may hold zero bytes or be empty.
        image_ = tool;
        IspToolStage stage(port_, wizard_, clock_,
                           {reinterpret_cast<const unsigned char*>(image_.data()), image_.size()},
                           options_);
        stage.runIspStage();
        result_ = stage.lastResult();
    }

    // Codes must lie in 0 to 255, the range a process can return here.
    static std::string exitingTool(int code) { return "#!/bin/sh\nexit " + std::to_string(code) + "\n"; }

    // The copy path is logged right after the port is closed.
    std::string loggedCopyPath() const {
        // rfind with position 0 tests for a prefix. "log /x/RC_VURNH.exe" gives "/x/RC_VURNH.exe";
        // too few events, or another event in second place, give "".
        if (wizard_.events.size() < 2 || wizard_.events[1].rfind("log ", 0) != 0) return "";
        return wizard_.events[1].substr(4);
    }

    // True once the stage has removed both the copy and its private folder.
    bool parentIsEmpty() const { return fs::is_empty(parent_); }

    // A failed stage ends by telling its reason to the log and the window;
    // checks that pair and returns the events before it.
    Events withoutReason(const std::string& reasonPart) const {
        Events events = wizard_.events;
        // Reported without ASSERT, which cannot be used in a function that returns a value.
        if (events.size() < 2) {
            ADD_FAILURE() << "no reason told";
            return events;
        }
        const std::string status = events.back();
        const std::string log = events[events.size() - 2];
        EXPECT_EQ(status.rfind("status ", 0), 0u) << status;
        // 7 is the length of "status ". With "status abc" the log must be "log ! abc"; the minimum
        // keeps substr from throwing when the last event is shorter than that.
        EXPECT_EQ(log, "log ! " + status.substr(std::min<std::size_t>(status.size(), 7)));
        EXPECT_NE(status.find(reasonPart), std::string::npos) << status;
        events.resize(events.size() - 2);
        return events;
    }

    // Order matters from here on: parent_ is built from scratch_, and port_ keeps a reference to
    // wizard_, so each must come after what it uses.
    test::TempDir scratch_{"isp_stage_"};
    fs::path parent_ = scratch_.dir() / "parent";
    IspToolStageOptions options_;
    test::RecordingWizard wizard_;
    RecordingPort port_{wizard_};
    ManualClock clock_;
    std::string image_;
    IspStageResult result_;
};

struct ExitRow {
    int code;
    Events panelEvents;      // what the exit code adds after its log line
    const char* reasonPart;  // a failure's reason; nullptr: the stage ends at step 39
};

TEST_F(IspToolStageTest, EachExitCodeShowsItsPanelAndOnlySuccessReachesStep39) {
    // The order inside panelEvents is checked too: code 0 lights its panel before step 2, while 1
    // to 4 and the unknown codes light theirs after it. Only 5 and 6 go on to step 39.
    const ExitRow rows[] = {
        {0, {"panel red ISP programing .Another error", "step 2"}, "reported an error"},
        {1, {"step 2", "panel red ISP programing .Corrupted program file"}, "install this program again"},
        {2, {"step 2", "panel red ISP programing .    Error opening port COM !    "},
         "could not open port /dev/ttyVURN"},
        {3, {"step 2", "panel red ISP programing .Lack of communication with the device"},
         "check the wire and the module's power"},
        {4, {"step 2", "panel red ISP programing .ISP programing error"}, "ISP programming failed"},
        {5, {"panel yellow ISP programing .Interrupted. The same program version", "step 39"}, nullptr},
        {6, {"panel lime ISP programing .ISP programming completed", "step 39"}, nullptr},
        {7, {"step 2", "panel red ISP programing .Unknown result 7"}, "unknown code 7"},
        {42, {"step 2", "panel red ISP programing .Unknown result 42"}, "unknown code 42"},
        {255, {"step 2", "panel red ISP programing .Unknown result 255"}, "unknown code 255"},
    };
    for (const auto& row : rows) {
        SCOPED_TRACE("exit code " + std::to_string(row.code));
        // The wizard is shared by the rows; without this, loggedCopyPath would return the first
        // row's path again.
        wizard_.events.clear();
        runStage(exitingTool(row.code));

        const std::string copy = loggedCopyPath();
        ASSERT_FALSE(copy.empty());
        EXPECT_EQ(fs::path(copy).filename(), "RC_VURNH.exe");
        // The copy lies in a folder of its own directly below the chosen parent, hence two levels
        // up.
        EXPECT_EQ(fs::path(copy).parent_path().parent_path(), parent_);

        Events expected = {"close", "log " + copy, "step 36",
                           "log runIspTool() exit code " + std::to_string(row.code)};
        expected.insert(expected.end(), row.panelEvents.begin(), row.panelEvents.end());
        // A failure carries the extra log and status pair, which is checked and cut off first; a
        // success must match to its last event.
        EXPECT_EQ(row.reasonPart ? withoutReason(row.reasonPart) : wizard_.events, expected);
        EXPECT_EQ(result_.outcome, IspStageOutcome::Exited);
        EXPECT_EQ(result_.exitCode, row.code);
        EXPECT_TRUE(parentIsEmpty());
    }
}

TEST_F(IspToolStageTest, PausesThroughTheClockBeforeStartingTheTool) {
    runStage(exitingTool(6));
    // An exact total, so waiting for the tool to exit must not advance this clock.
    EXPECT_EQ(clock_.tickNow(), 2000u);
}

TEST_F(IspToolStageTest, HandsThePortToTheToolAsArgumentsWithoutAShell) {
    const fs::path record = scratch_.dir() / "argv";
    // Each argument is printed in brackets, which makes empty ones and inner spaces visible. The
    // redirection truncates the record, so a row does not see the output of the one before.
    const std::string tool =
        "#!/bin/sh\nfor a in \"$@\"; do printf '[%s]' \"$a\"; done > '" + record.string() + "'\n";
    const struct {
        std::string port;
        std::string argv;
    } rows[] = {
        {"/dev/ttyUSB0", "[/dev/ttyUSB0][FULLAUTO]"},
        {"", "[][FULLAUTO]"},
        {"/tmp/a port; touch x", "[/tmp/a port; touch x][FULLAUTO]"},
    };
    // An empty port name must still arrive as an argument of its own. A shell in between would
    // split the last name at its spaces and run the part after the semicolon.
    for (const auto& row : rows) {
        SCOPED_TRACE(row.port);
        port_.setDeviceName(row.port);
        runStage(tool);
        EXPECT_EQ(readFile(record), row.argv);
        EXPECT_TRUE(parentIsEmpty());
    }
}

// The reverse of toolDeviceName: "COM12" is handed over as "12", and the tool puts "COM" in front
// again. A bare "COM" and an empty name both become an empty argument.
TEST(ToolPortArgument, FollowsThePlatformsNamingOfPorts) {
    const struct {
        std::string port;
        PortNaming naming;
        std::string argument;
    } rows[] = {
        {"COM3", PortNaming::ComNumber, "3"},
        {"COM12", PortNaming::ComNumber, "12"},
        {"COM", PortNaming::ComNumber, ""},
        {"", PortNaming::ComNumber, ""},
        {"/dev/ttyS0", PortNaming::DevicePath, "/dev/ttyS0"},
        {"", PortNaming::DevicePath, ""},
    };
    for (const auto& row : rows) {
        EXPECT_EQ(toolPortArgument(row.port, row.naming), row.argument) << row.port;
    }
}

TEST_F(IspToolStageTest, ACopyThatCannotBeWrittenIsAnErrorAndTheToolDoesNotRun) {
    // The script would create this file, so its absence proves that the tool never ran.
    const fs::path marker = scratch_.dir() / "ran";
    const std::string tool = "#!/bin/sh\ntouch '" + marker.string() + "'\nexit 6\n";
    // The temporary stream is closed at the end of the statement, leaving a regular file where a
    // directory is expected.
    std::ofstream(scratch_.dir() / "plain-file") << "x";

    for (const fs::path& parent : {scratch_.dir() / "missing", scratch_.dir() / "plain-file"}) {
        SCOPED_TRACE(parent.string());
        wizard_.events.clear();
        options_.tempParent = parent.string();
        runStage(tool);
        const Events events = withoutReason("could not be written to a temporary file");
        // No "step 36" among them, as the stage stops before the start. Fatal, because the lines
        // below index the events.
        ASSERT_EQ(events.size(), 4u);
        EXPECT_EQ(events[0], "close");
        // Only the beginning is compared, since the rest of the line differs between the two
        // parents.
        EXPECT_EQ(events[1].rfind("log runIspTool() cannot create a directory in", 0), 0u) << events[1];
        EXPECT_EQ(events[2], "panel red VURNH.exe");
        EXPECT_EQ(events[3], "step 2");
        EXPECT_EQ(result_.outcome, IspStageOutcome::CopyFailed);
        EXPECT_FALSE(fs::exists(marker));
    }
}

// The copy is started by its path: below a folder where others may rename
// entries, its private folder could be swapped for theirs before the start.
TEST_F(IspToolStageTest, TheCopyIsStartedOnlyBelowAFolderOthersCannotRenameIn) {
    const fs::path marker = scratch_.dir() / "ran";
    const std::string tool = "#!/bin/sh\ntouch '" + marker.string() + "'\nexit 0\n";
    const struct {
        mode_t mode;
        bool started;
    } rows[] = {
        {0777, false},   // every user may rename in it
        {0770, false},   // the group may
        {01777, true},   // sticky, as /tmp: only the owner may
        {0755, true},
    };
    for (const auto& row : rows) {
        // Printed in decimal: 0777 shows as 511 and 01777 as 1023.
        SCOPED_TRACE(row.mode);
        wizard_.events.clear();
        // A marker left by an earlier row would make a refused one look started.
        fs::remove(marker);
        // chmod sets the exact bits, the sticky one included, where a mode given at creation would
        // be cut by the umask.
        ASSERT_EQ(::chmod(parent_.c_str(), row.mode), 0);
        runStage(tool);
        EXPECT_EQ(fs::exists(marker), row.started);
        if (row.started) {
            EXPECT_EQ(result_.outcome, IspStageOutcome::Exited);
            continue;
        }
        EXPECT_EQ(result_.outcome, IspStageOutcome::CopyFailed);
        const Events events = withoutReason("could not be written to a temporary file");
        ASSERT_GE(events.size(), 2u);
        EXPECT_NE(events[1].find("could swap the ISP tool's copy; set TMPDIR"), std::string::npos) << events[1];
        EXPECT_TRUE(parentIsEmpty());
    }
    ::chmod(parent_.c_str(), 0700);
}

TEST_F(IspToolStageTest, AnUnwritableParentIsACopyFailure) {
    // Root ignores the missing write permission, so the copy would succeed and the test would
    // fail.
    if (::geteuid() == 0) GTEST_SKIP() << "root may write into any directory";
    ::chmod(parent_.c_str(), 0500);
    runStage(exitingTool(6));
    ::chmod(parent_.c_str(), 0700);
    EXPECT_EQ(result_.outcome, IspStageOutcome::CopyFailed);
    // The stage must end at step 2, before the reason is told.
    EXPECT_EQ(withoutReason("could not be written").back(), "step 2");
    EXPECT_TRUE(parentIsEmpty());
}

// The copy's path is logged before the image is found empty, so it appears among the events
// although no file may remain.
TEST_F(IspToolStageTest, AnEmptyToolImageIsACopyFailure) {
    runStage("");
    const std::string copy = loggedCopyPath();
    EXPECT_EQ(withoutReason("could not be written"),
              (Events{"close", "log " + copy, "log runIspTool() the program carries no ISP tool",
                      "panel red VURNH.exe", "step 2"}));
    EXPECT_EQ(result_.outcome, IspStageOutcome::CopyFailed);
    EXPECT_TRUE(parentIsEmpty());
}

TEST_F(IspToolStageTest, AToolTheSystemCannotStartIsShownAsAFailure) {
    // Starts like an ELF program but has no valid header, so the system refuses to execute it. The
    // literal is split because 'E' is a hex digit and would join the \x7f escape; 29 counts that
    // byte and the 28 characters after it.
    runStage(std::string("\x7f" "ELF but not really a program", 29));
    const std::string copy = loggedCopyPath();
    const Events events = withoutReason("refused to start the ISP tool");
    ASSERT_EQ(events.size(), 6u);
    // Reached before the start is tried, unlike in the copy failures.
    EXPECT_EQ(events[2], "step 36");
    EXPECT_EQ(events[3].rfind("log runIspTool() cannot start " + copy, 0), 0u) << events[3];
    // Step 2 rewrites the panel lit last (the ISP panel, lit at 36): the
    // tool's name must come after it to be seen.
    EXPECT_EQ(events[4], "step 2");
    EXPECT_EQ(events[5], "panel red VURNH.exe");
    EXPECT_EQ(result_.outcome, IspStageOutcome::StartFailed);
    EXPECT_TRUE(parentIsEmpty());
}

// Reads the state letter from Linux's /proc. The process name stands in parentheses and may itself
// hold spaces or ')', so the last ')' is searched: in "123 (sleep) Z 1" it is at 10 and the state
// at 12. No stat file means the process is gone.
bool processGone(pid_t pid) {
    // A zombie waiting for a reaper that is not ours counts as gone.
    std::ifstream stat("/proc/" + std::to_string(pid) + "/stat");
    std::string line;
    if (!std::getline(stat, line)) return true;
    const auto close = line.rfind(')');
    return close != std::string::npos && close + 2 < line.size() && line[close + 2] == 'Z';
}

TEST_F(IspToolStageTest, AToolThatOutlivesTheWaitsIsStoppedWithEverythingItStarted) {
    // Long enough for a loaded machine to start the script, short enough for a test.
    options_.startWaitMs = options_.exitWaitMs = options_.finalWaitMs = 1000;
    const fs::path pids = scratch_.dir() / "pids";
    // The script records its own id and that of its background sleep, then waits for it. 60
    // seconds is far beyond the three waits of 1000 ms, so exit 6 is not reached unless stopping
    // fails.
    runStage("#!/bin/sh\nsleep 60 &\necho $$ $! > '" + pids.string() + "'\nwait\nexit 6\n");

    const std::string copy = loggedCopyPath();
    EXPECT_EQ(withoutReason("did not finish in time and was stopped"),
              (Events{"close", "log " + copy, "step 36",
                      "log runIspTool() VURNH still running after the waits: stopped", "step 2",
                      "panel red ISP programing .Stopped, no result"}));
    EXPECT_EQ(result_.outcome, IspStageOutcome::Stopped);
    EXPECT_TRUE(parentIsEmpty());

    pid_t tool = 0, child = 0;
    std::ifstream(pids) >> tool >> child;
    // Both ids must have been written: an id of 0 has no /proc entry, so processGone would call it
    // gone and the test would pass without proof.
    ASSERT_GT(tool, 0);
    ASSERT_GT(child, 0);
    // Checked at once, because the tool is the stage's own child and must have been dealt with
    // when runStage returns.
    EXPECT_TRUE(processGone(tool));
    // The orphaned sleep is reaped by someone else; give that a moment.
    for (int i = 0; i < 500 && !processGone(child); ++i)
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    // The loop above allows up to 500 * 10 ms = 5 s for this.
    EXPECT_TRUE(processGone(child));
}

TEST_F(IspToolStageTest, AToolKilledByASignalShowsNoResult) {
    // SIGKILL cannot be caught, so the script ends without an exit code; the stage must say so and
    // not report a number such as the 137 a shell would show.
    runStage("#!/bin/sh\nkill -9 $$\n");
    const std::string copy = loggedCopyPath();
    EXPECT_EQ(withoutReason("ended abnormally"),
              (Events{"close", "log " + copy, "step 36", "log runIspTool() VURNH ended without an exit code",
                      "step 2", "panel red ISP programing .Ended without a result"}));
    EXPECT_EQ(result_.outcome, IspStageOutcome::NoExitCode);
    EXPECT_TRUE(parentIsEmpty());
}

TEST_F(IspToolStageTest, TheCopyIsPrivateAndExecutableWhileTheToolRuns) {
    const fs::path record = scratch_.dir() / "modes";
    // The modes are taken by the running tool itself, since the copy is gone once the stage ends.
    // $0 is the copy and its dirname the private folder; stat prints one line for each.
    runStage("#!/bin/sh\nstat -c '%a' \"$0\" \"$(dirname \"$0\")\" > '" + record.string() + "'\n");
    EXPECT_EQ(readFile(record), "700\n700\n");
}

}  // namespace
}  // namespace vurn
