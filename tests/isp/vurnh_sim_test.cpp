// vurnh, and the ISP stage running it, against the simulated module on a
// pseudo-terminal.
#include <gtest/gtest.h>
#include <stdlib.h>

#include <filesystem>
#include <fstream>

#include "fake_port.h"
#include "isp_tool_stage.h"
#include "recording_wizard.h"
#include "resources.h"
#include "simulator.h"
#include "temp_dir.h"
#include "tool_process.h"
#include "vurnh_program.h"

namespace vurn {
namespace {

namespace fs = std::filesystem;

// Pairs a simulated module with the built tool. startSim puts the simulator's port at link_,
// runVurnh starts the tool as a child process and turns its end into a number, and the tests
// compare that number.
class VurnhSimTest : public ::testing::Test {
protected:
    // Ends the simulator while scratch_ still stands, because its link lies in that directory.
    void TearDown() override { sim_.reset(); }

    // A failed ASSERT in here leaves this function alone: the calling test goes on, and its own
    // checks then fail as well.
    void startSim(const std::vector<std::string>& extra) {
        std::vector<std::string> args = {"--link", link_};
        args.insert(args.end(), extra.begin(), extra.end());
        // make_unique builds the new simulator before the assignment drops the old one. Tests that
        // loop therefore reset sim_ first, or two simulators would want the same link.
        sim_ = std::make_unique<test::Simulator>(args);
        ASSERT_FALSE(sim_->slave().empty()) << sim_->startError();
        ASSERT_TRUE(fs::exists(link_)) << "the simulator made no port";
    }

    // Runs vurnh and returns its exit code.
    int runVurnh(const std::vector<std::string>& args) {
        std::string error;
        auto tool = ChildProcess::start(test::vurnhProgram(), args, error);
        if (!tool) {
            ADD_FAILURE() << error;
            return -1;
        }
        // The two failures that return -1 here cannot pass for a result, since the tests expect
        // codes from 0 to 6.
        if (!tool->waitForExit(60000)) {
            ADD_FAILURE() << "vurnh did not end";
            return -1;
        }
        return tool->exitCode().value_or(-1);
    }

    // The order of these members matters: link_ is built from scratch_, and destruction runs
    // backwards, so the simulator goes before the directory.
    test::TempDir scratch_{"vurnh_sim_"};
    std::string link_ = (scratch_.dir() / "port").string();
    std::unique_ptr<test::Simulator> sim_;
};

TEST_F(VurnhSimTest, EachSimulatedOutcomeGivesItsExitCode) {
    const struct {
        const char* outcome;
        int code;
    } rows[] = {
        {"completed", 6},
        {"same-version", 5},
        {"programming-error", 4},
        {"no-communication", 3},
    };
    for (const auto& row : rows) {
        SCOPED_TRACE(row.outcome);
        startSim({"--isp-outcome", row.outcome});
        EXPECT_EQ(runVurnh({link_, "FULLAUTO"}), row.code);
        sim_.reset();
    }
}

// No outcome is asked for, so the simulator's default must lead to 6, the code of a completed run,
// in spite of the faults.
TEST_F(VurnhSimTest, LineFaultsAreSurvived) {
    const std::vector<std::string> rows[] = {
        {"--fault", "drop:1", "--fault", "drop:3"},   // lost replies to hello and a block
        {"--fault", "noise:*", "--fault", "bit6:5"},  // noise everywhere, one damaged reply
        {"--pace", "57600"},
    };
    for (const auto& row : rows) {
        SCOPED_TRACE(row[1]);
        startSim(row);
        EXPECT_EQ(runVurnh({link_, "FULLAUTO"}), 6);
        sim_.reset();
    }
}

// No simulator runs here, so link_ names nothing. That makes the 0 of the last two calls telling:
// without FULLAUTO as second argument the absent port is not reported as 2.
TEST_F(VurnhSimTest, PortAndArgumentFaults) {
    EXPECT_EQ(runVurnh({(scratch_.dir() / "no-such-port").string(), "FULLAUTO"}), 2);
    EXPECT_EQ(runVurnh({"", "FULLAUTO"}), 2);
    EXPECT_EQ(runVurnh({link_}), 0);
    EXPECT_EQ(runVurnh({link_, "MANUAL"}), 0);
}

// The link exists, so this must end in 3 and not in the 2 of a port that is not there.
TEST_F(VurnhSimTest, SilentModuleIsNoCommunication) {
    startSim({"--fault", "silent:35"});
    EXPECT_EQ(runVurnh({link_, "FULLAUTO"}), 3);
}

TEST_F(VurnhSimTest, TheStageRunsTheRealToolToCompletion) {
    // The tool the program carries must be the tool this build made.
    const auto tool = findResource("RC_VURNH");
    ASSERT_TRUE(tool);
    std::ifstream in(test::vurnhProgram(), std::ios::binary);
    const std::string built((std::istreambuf_iterator<char>(in)), {});
    ASSERT_EQ(std::string(reinterpret_cast<const char*>(tool->data), tool->size), built);
    // A directory of its own, because scratch_ also holds the simulator's link and the emptiness
    // check at the end would fail there.
    const fs::path parent = scratch_.dir() / "parent";
    fs::create_directory(parent);

    startSim({"--isp-outcome", "completed"});
    test::RecordingWizard wizard;
    test::FakePort port;
    port.setDeviceName(link_);
    ManualClock clock;
    IspToolStage stage(port, wizard, clock, *tool, {parent.string()});
    stage.runIspStage();

    EXPECT_EQ(wizard.ispPanel, "ISP programing .ISP programming completed");
    EXPECT_EQ(wizard.ispColour, PanelColour::Lime);
    EXPECT_EQ(wizard.steps, (std::vector<std::uint8_t>{36, 39}));
    EXPECT_EQ(stage.lastResult().exitCode, 6);
    EXPECT_TRUE(fs::is_empty(parent));
}

}  // namespace
}  // namespace vurn
