// Where a started tool's own output goes: into a pipe the waits read, line by
// line, never into the starter's output.
#include <gtest/gtest.h>

#include <optional>
#include <string>
#include <vector>

#include "tool_process.h"

namespace vurn {
namespace {

struct Lines {
    std::vector<std::string> got;
    ChildProcess::LineSink sink() {
        return [this](const std::string& line) { got.push_back(line); };
    }
};

std::unique_ptr<ChildProcess> startShell(const std::string& script) {
    std::string error;
    auto child = ChildProcess::start("/bin/sh", {"-c", script}, error);
    EXPECT_TRUE(child) << error;
    return child;
}

// The script run to its end: its exit code and the lines it wrote.
struct Ran {
    std::optional<int> exitCode;
    std::vector<std::string> lines;
};

Ran runShell(const std::string& script) {
    Lines lines;
    auto child = startShell(script);
    if (!child) return {};
    EXPECT_TRUE(child->waitForExit(30000, lines.sink())) << script;
    return {child->exitCode(), lines.got};
}

TEST(ToolOutput, OutputAndErrorsArriveAsLines) {
    const struct {
        const char* name;
        const char* script;
        int exitCode;
        std::vector<std::string> lines;
    } cases[] = {
        {"both streams, in order", "echo to-out; echo to-err >&2; exit 3", 3, {"to-out", "to-err"}},
        {"carriage returns dropped", "printf 'one\\r\\ntwo\\r\\n'", 0, {"one", "two"}},
        {"last line without its end", "printf 'done\\nno end'; exit 6", 6, {"done", "no end"}},
        {"empty lines kept", "printf 'a\\n\\nb\\n'", 0, {"a", "", "b"}},
        {"silent", "exit 5", 5, {}},
    };
    for (const auto& c : cases) {
        const Ran ran = runShell(c.script);
        EXPECT_EQ(ran.exitCode, c.exitCode) << c.name;
        EXPECT_EQ(ran.lines, c.lines) << c.name;
    }
}

// More than a pipe holds: a starter that read only at the end would leave
// the program blocked on its write until the waits ran out.
TEST(ToolOutput, MuchOutputIsReadWhileTheProgramRuns) {
    const Ran ran = runShell("i=0; while [ $i -lt 3000 ]; do echo \"line $i of a program that talks a lot\"; "
                             "i=$((i+1)); done; exit 6");
    EXPECT_EQ(ran.exitCode, 6);
    ASSERT_EQ(ran.lines.size(), 3000u);
    EXPECT_EQ(ran.lines.back(), "line 2999 of a program that talks a lot");
}

// A line longer than the starter keeps comes in pieces, nothing lost.
TEST(ToolOutput, EndlessLineComesInPieces) {
    const Ran ran = runShell("head -c 10000 /dev/zero | tr '\\000' x");
    ASSERT_GE(ran.lines.size(), 3u);
    std::size_t total = 0;
    for (const std::string& line : ran.lines) {
        EXPECT_LE(line.size(), 4096u);
        total += line.size();
    }
    EXPECT_EQ(total, 10000u);
}

// Lines reach the log while the program still runs, and what a hanging
// program wrote is not lost when it is stopped.
TEST(ToolOutput, LinesArriveBeforeTheEnd) {
    Lines lines;
    auto child = startShell("echo first; exec sleep 30");
    ASSERT_TRUE(child);
    EXPECT_FALSE(child->waitForExit(1500, lines.sink()));
    EXPECT_EQ(lines.got, std::vector<std::string>{"first"});
    child->kill();
    EXPECT_FALSE(child->running());
    EXPECT_FALSE(child->exitCode());
}

// The program's output is its own pipe, not the starter's output: a starter
// whose output is a pipe nobody reads any more must not break the program.
TEST(ToolOutput, ProgramDoesNotShareTheStartersOutput) {
    const Ran ran = runShell("for fd in 1 2; do if [ /proc/self/fd/$fd -ef /proc/$PPID/fd/1 ]; then echo shared; "
                             "else echo own; fi; done");
    EXPECT_EQ(ran.lines, (std::vector<std::string>{"own", "own"}));
}

TEST(ToolOutput, MissingProgramIsRefusedWithItsName) {
    std::string error;
    EXPECT_FALSE(ChildProcess::start("/nonexistent-dir/tool", {}, error));
    EXPECT_NE(error.find("cannot start /nonexistent-dir/tool"), std::string::npos) << error;
}

}  // namespace
}  // namespace vurn
