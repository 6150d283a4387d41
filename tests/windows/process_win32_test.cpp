// The ISP stage's process layer on Windows: the private copy, the started
// program, its exit code, the kill, and the stage from copy to removal with a
// real program as the tool. The tool is this test program itself, started in
// one of its child roles (see main below).
#include "isp_tool_stage.h"
#include "tool_process.h"

#include <gtest/gtest.h>

#include <windows.h>

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <vector>

#include "fake_port.h"
#include "files.h"
#include "recording_wizard.h"

namespace vurn {
namespace {

namespace fs = std::filesystem;
using test::readFile;

std::string selfPath() {
    char buffer[MAX_PATH];
    const DWORD length = ::GetModuleFileNameA(nullptr, buffer, MAX_PATH);
    return std::string(buffer, length);
}

class ProcessWin32 : public ::testing::Test {
protected:
    void SetUp() override {
        std::string error;
        const auto dir = makePrivateDirectory(defaultTempParent(), error);
        ASSERT_TRUE(dir) << error;
        scratch_ = *dir;
    }
    void TearDown() override {
        std::error_code ec;
        fs::remove_all(scratch_, ec);
    }
    std::string scratch_;
};

TEST_F(ProcessWin32, PrivateDirectoriesAreNewEachTime) {
    std::string error;
    const auto a = makePrivateDirectory(scratch_, error);
    const auto b = makePrivateDirectory(scratch_, error);
    ASSERT_TRUE(a && b) << error;
    EXPECT_NE(*a, *b);
    EXPECT_TRUE(fs::is_directory(*a));
    EXPECT_TRUE(fs::is_directory(*b));
    const auto missing = makePrivateDirectory(scratch_ + "\\no\\such\\parent", error);
    EXPECT_FALSE(missing);
    EXPECT_NE(error.find("cannot create a directory in"), std::string::npos) << error;
}

TEST_F(ProcessWin32, ExecutableIsWrittenOnlyAsANewFile) {
    const std::string path = scratch_ + "\\tool.exe";
    const unsigned char bytes[] = {'M', 'Z', 0, 1, 2};
    std::string error;
    ASSERT_TRUE(writeNewExecutable(path, bytes, sizeof bytes, error)) << error;
    EXPECT_TRUE(fileExists(path));
    EXPECT_EQ(readFile(path), std::string(reinterpret_cast<const char*>(bytes), sizeof bytes));
    // Something already at that path (planted, or a leftover) is never
    // overwritten.
    EXPECT_FALSE(writeNewExecutable(path, bytes, 2, error));
    EXPECT_EQ(readFile(path).size(), sizeof bytes);
    removeFile(path);
    EXPECT_FALSE(fileExists(path));
    EXPECT_FALSE(fileExists(scratch_));  // a directory is no file
}

TEST_F(ProcessWin32, ExitCodeOfAStartedProgram) {
    for (int code : {0, 5, 6, 7}) {
        std::string error;
        auto child = ChildProcess::start(selfPath(), {"--exit-with", std::to_string(code)}, error);
        ASSERT_TRUE(child) << error;
        ASSERT_TRUE(child->waitForExit(30000));
        EXPECT_FALSE(child->running());
        EXPECT_EQ(child->exitCode(), code);
    }
}

// The arguments reach the program as separate words, also those with blanks.
TEST_F(ProcessWin32, ArgumentsArriveUnchanged) {
    std::string error;
    auto child = ChildProcess::start(selfPath(), {"--expect", "3", "FULLAUTO", "a b", "x\"y"}, error);
    ASSERT_TRUE(child) << error;
    ASSERT_TRUE(child->waitForExit(30000));
    EXPECT_EQ(child->exitCode(), 0);
}

// The program's output and errors come back as lines through its own pipe,
// never through the starter's output.
TEST_F(ProcessWin32, OutputAndErrorsArriveAsLines) {
    std::string error;
    auto child = ChildProcess::start(selfPath(), {"--talk"}, error);
    ASSERT_TRUE(child) << error;
    std::vector<std::string> lines;
    ASSERT_TRUE(child->waitForExit(30000, [&](const std::string& line) { lines.push_back(line); }));
    EXPECT_EQ(child->exitCode(), 6);
    ASSERT_EQ(lines.size(), 2001u);
    EXPECT_EQ(lines.front(), "to-out 0");
    EXPECT_EQ(lines[1999], "to-out 1999");
    EXPECT_EQ(lines.back(), "to-err, no line end");
}

TEST_F(ProcessWin32, ProgramThatHangsIsKilledAndHasNoExitCode) {
    std::string error;
    auto child = ChildProcess::start(selfPath(), {"--hang"}, error);
    ASSERT_TRUE(child) << error;
    EXPECT_FALSE(child->waitForExit(200));
    EXPECT_TRUE(child->running());
    EXPECT_FALSE(child->exitCode());
    child->kill();
    EXPECT_FALSE(child->running());
    EXPECT_FALSE(child->exitCode());
}

TEST_F(ProcessWin32, MissingProgramIsRefusedWithItsName) {
    std::string error;
    const std::string path = scratch_ + "\\absent.exe";
    EXPECT_FALSE(ChildProcess::start(path, {}, error));
    EXPECT_NE(error.find("cannot start " + path), std::string::npos) << error;
}

// The whole stage with a real program as the tool: written out, run, its exit
// code shown, and nothing left behind on any path.
TEST_F(ProcessWin32, StageRunsTheCopyAndLeavesNothingBehind) {
    const std::string image = readFile(selfPath());
    ASSERT_FALSE(image.empty());
    struct Case {
        std::vector<std::string> arguments;
        const char* panel;
        PanelColour colour;
        IspStageOutcome outcome;
        int lastStep;
    };
    const Case cases[] = {
        {{"--exit-with", "6"}, "ISP programing .ISP programming completed", PanelColour::Lime, IspStageOutcome::Exited,
         39},
        {{"--exit-with", "5"}, "ISP programing .Interrupted. The same program version", PanelColour::Yellow,
         IspStageOutcome::Exited, 39},
        // A tool that outlives the waits is a failure: red, and never the last step.
        {{"--hang"}, "ISP programing .Stopped, no result", PanelColour::Red, IspStageOutcome::Stopped, 2},
    };
    for (const Case& c : cases) {
        test::FakePort port;
        test::RecordingWizard wizard;
        port.setDeviceName("COM3");
        IspToolStageOptions options;
        options.tempParent = scratch_;
        options.pauseMs = 0;
        options.startWaitMs = options.exitWaitMs = options.finalWaitMs = 3000;
        IspToolStage stage(port, wizard, systemClock(),
                           {reinterpret_cast<const unsigned char*>(image.data()), image.size()}, options);
        stage.runIspTool(c.arguments);
        EXPECT_EQ(stage.lastResult().outcome, c.outcome) << c.arguments[0];
        EXPECT_EQ(wizard.ispPanel, c.panel);
        EXPECT_EQ(wizard.ispColour, c.colour);
        EXPECT_EQ(wizard.steps.back(), c.lastStep);
        EXPECT_EQ(port.closes, 1);
        // The copy's path in the log reads as Windows writes paths.
        ASSERT_FALSE(wizard.log.empty());
        EXPECT_EQ(wizard.log.front().find('/'), std::string::npos) << wizard.log.front();
        EXPECT_TRUE(fs::is_empty(scratch_)) << "left behind: " << fs::directory_iterator(scratch_)->path();
    }
}

}  // namespace
}  // namespace vurn

int main(int argc, char** argv) {
    // Child roles for the tests above.
    if (argc == 3 && std::string(argv[1]) == "--exit-with") return std::atoi(argv[2]);
    if (argc == 2 && std::string(argv[1]) == "--hang") {
        ::Sleep(120000);
        return 99;
    }
    if (argc == 2 && std::string(argv[1]) == "--talk") {
        // More than a pipe holds, so a starter that reads only at the end
        // would leave this program blocked.
        for (int i = 0; i < 2000; ++i) std::printf("to-out %d\r\n", i);
        std::fflush(stdout);
        std::fprintf(stderr, "to-err, no line end");
        return 6;
    }
    if (argc > 1 && std::string(argv[1]) == "--expect") {
        const char* expected[] = {"3", "FULLAUTO", "a b", "x\"y"};
        if (argc != 6) return 1;
        for (int i = 0; i < 4; ++i)
            if (std::string(argv[i + 2]) != expected[i]) return 2 + i;
        return 0;
    }
    ::testing::InitGoogleTest(&argc, argv);
    return RUN_ALL_TESTS();
}
