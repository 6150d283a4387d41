// Where a started tool's own output goes.
#include <gtest/gtest.h>

#include <fstream>
#include <sstream>

#include "temp_dir.h"
#include "tool_process.h"

namespace vurn {
namespace {

TEST(ToolOutput, AppendedToTheNamedFileErrorsIncluded) {
    test::TempDir dir("tool_output_");
    const std::string log = dir.write("run.log", "before\n");
    std::string error;
    auto child = ChildProcess::start("/bin/sh", {"-c", "echo to-out; echo to-err >&2; exit 3"}, error, log);
    ASSERT_TRUE(child) << error;
    ASSERT_TRUE(child->waitForExit(10000));
    EXPECT_EQ(child->exitCode(), 3);
    std::ifstream in(log);
    std::stringstream text;
    text << in.rdbuf();
    EXPECT_EQ(text.str(), "before\nto-out\nto-err\n");
}

TEST(ToolOutput, AFileThatCannotBeOpenedIsNoSilentStart) {
    std::string error;
    auto child = ChildProcess::start("/bin/sh", {"-c", "exit 0"}, error, "/nonexistent-dir/run.log");
    // The spawn reports it, or the child fails before running the program:
    // either way the program never ran with a lost output.
    if (child) {
        ASSERT_TRUE(child->waitForExit(10000));
        EXPECT_NE(child->exitCode(), std::optional<int>(0));
    } else {
        EXPECT_NE(error.find("cannot start /bin/sh"), std::string::npos) << error;
    }
}

}  // namespace
}  // namespace vurn
