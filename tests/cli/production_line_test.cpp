// The production line's board, results file and the station's watch.
#include <gtest/gtest.h>


#include <csignal>
#include <deque>
#include <fstream>
#include <sstream>

#include "file_size_limit.h"
#include "next_module.h"
#include "progress_board.h"
#include "results_log.h"
#include "temp_dir.h"

namespace vurn {
namespace {

TEST(ProgressBoard, WithoutATerminalALinePerChangeAndPerTenPercent) {
    std::ostringstream out;
    ProgressBoard board({"/dev/a", "/dev/bb"}, out, BoardStyle::Lines);
    board.show(0, "[9] Device identification");
    board.show(0, "[9] Device identification");  // unchanged: no line
    board.show(1, "[21] Memory erasing");
    for (int percent = 0; percent <= 100; ++percent) board.progress(1, percent, "p" + std::to_string(percent));
    board.note("a note");
    EXPECT_EQ(out.str(),
              "/dev/a: [9] Device identification\n"
              "/dev/bb: [21] Memory erasing\n"
              "/dev/bb: p0\n/dev/bb: p10\n/dev/bb: p20\n/dev/bb: p30\n/dev/bb: p40\n/dev/bb: p50\n"
              "/dev/bb: p60\n/dev/bb: p70\n/dev/bb: p80\n/dev/bb: p90\n/dev/bb: p100\n"
              "a note\n");
}

TEST(ProgressBoard, OnATerminalTheLinesAreRewrittenInPlace) {
    std::ostringstream out;
    ProgressBoard board({"/dev/a", "/dev/bb"}, out, BoardStyle::InPlace);
    board.show(0, "one");
    board.show(1, std::string(200, 'x'));
    board.note("between");
    const std::string text = out.str();
    // First drawing: both lines; every later one climbs back over both.
    EXPECT_EQ(text.rfind("\r/dev/a   one\x1b[K\n\r/dev/bb  \x1b[K\n", 0), 0u) << text;
    EXPECT_NE(text.find("\x1b[2A\r/dev/a   one\x1b[K\n\r/dev/bb  xxx"), std::string::npos) << text;
    // A note goes above the board, which is drawn again below it.
    EXPECT_NE(text.find("\x1b[2A\rbetween\x1b[K\n\r/dev/a   one"), std::string::npos) << text;
    // A line that would wrap is cut, or the climb would miss the board's top.
    for (std::size_t at = 0, end; (end = text.find('\n', at)) != std::string::npos; at = end + 1) {
        std::string line = text.substr(at, end - at);
        const auto cut = line.rfind('\r');
        if (cut != std::string::npos) line = line.substr(cut + 1);
        EXPECT_LE(line.size(), 79u + 3u) << line;  // 79 columns and the erase-to-end code
    }
}

TEST(ProgressBoard, QuietPrintsOnlyTheNotes) {
    std::ostringstream out;
    ProgressBoard board({"/dev/a", "/dev/bb"}, out, BoardStyle::Quiet);
    board.show(0, "[9] Device identification");
    for (int percent = 0; percent <= 100; percent += 5) board.progress(1, percent, "p" + std::to_string(percent));
    board.note("/dev/a: module 1 done");
    board.close();
    EXPECT_EQ(out.str(), "/dev/a: module 1 done\n");
}

TEST(ResultsLog, AppendsAndNeverRewrites) {
    test::TempDir dir("results_log_");
    const std::string path = dir.write("results.jsonl", "{\"earlier\":1}\n");
    ModuleRecord record;
    record.port = "/dev/a";
    {
        ResultsLog log;
        std::string error;
        ASSERT_TRUE(log.open(path, error)) << error;
        ASSERT_TRUE(log.append(record, error)) << error;
        // Flushed at once: readable before the log is closed.
        std::ifstream in(path);
        std::stringstream now;
        now << in.rdbuf();
        EXPECT_EQ(now.str(), "{\"earlier\":1}\n" + recordJson(record) + "\n");
    }
    ResultsLog again;
    std::string error;
    ASSERT_TRUE(again.open(path, error)) << error;
    record.port = "/dev/b";
    ASSERT_TRUE(again.append(record, error));
    std::ifstream in(path);
    std::string line;
    std::vector<std::string> lines;
    while (std::getline(in, line)) lines.push_back(line);
    ASSERT_EQ(lines.size(), 3u);
    EXPECT_EQ(lines[0], "{\"earlier\":1}");
    EXPECT_NE(lines[2].find("\"/dev/b\""), std::string::npos);
}

TEST(ResultsLog, FailuresAreToldNotSwallowed) {
    ResultsLog log;
    std::string error;
    EXPECT_FALSE(log.open("/nonexistent-dir/results.jsonl", error));
    EXPECT_NE(error.find("cannot open the results file /nonexistent-dir/results.jsonl"), std::string::npos) << error;

    // A disk that takes no more: the file may grow no further than it is.
    test::TempDir dir("results_log_");
    const test::FileSizeLimit limit(0);
    ResultsLog full;
    ASSERT_TRUE(full.open(dir.path("full.jsonl"), error)) << error;
    ModuleRecord record;
    record.port = "/dev/a";
    EXPECT_FALSE(full.append(record, error));
    EXPECT_NE(error.find("cannot write the record of /dev/a"), std::string::npos) << error;
}

// A scripted line: the answers the watch gets, one per ask.
struct ScriptedLine {
    std::deque<ModuleAnswer> answers;
    int asks = 0;
    StationWatch watch(std::atomic<bool>* stopAfterScript = nullptr) {
        StationWatch w;
        w.ask = [this, stopAfterScript](const std::string&) {
            ++asks;
            if (answers.empty()) {
                if (stopAfterScript) *stopAfterScript = true;
                return ModuleAnswer::None;
            }
            const ModuleAnswer a = answers.front();
            answers.pop_front();
            return a;
        };
        w.pause = [] {};
        w.tell = [](const std::string&) {};
        return w;
    }
};

TEST(StationWatch, WaitsForTheLastModuleToGoAndTheNextToAnswer) {
    using A = ModuleAnswer;
    const struct {
        const char* name;
        bool afterModule;
        std::deque<ModuleAnswer> answers;
        int asks;  // asks until the next module is taken
    } cases[] = {
        {"first module, at once", false, {A::Application}, 1},
        {"first module, port appears later", false, {A::PortMissing, A::None, A::Bootloader}, 3},
        // The programmed module keeps answering until it is taken off; a
        // single silent ask (a lost reply) is not yet its removal.
        {"after a module", true, {A::Application, A::None, A::Application, A::None, A::PortMissing, A::None,
                                  A::None, A::Application}, 8},
        {"a module left in its bootloader", true, {A::Bootloader, A::None, A::None, A::None, A::Bootloader}, 5},
    };
    for (const auto& c : cases) {
        ScriptedLine line{c.answers};
        std::atomic<bool> stop{false};
        EXPECT_TRUE(waitForNextModule("/dev/a", c.afterModule, stop, line.watch())) << c.name;
        EXPECT_EQ(line.asks, c.asks) << c.name;
    }
}

TEST(StationWatch, StopEndsTheWait) {
    using A = ModuleAnswer;
    for (const bool afterModule : {false, true}) {
        ScriptedLine line{{A::Application, A::Application, A::None}};
        std::atomic<bool> stop{false};
        // The script runs out with the module still there (or never come):
        // then the stop comes, as Ctrl-C would.
        if (!afterModule) line.answers = {A::None, A::PortMissing};
        EXPECT_FALSE(waitForNextModule("/dev/a", afterModule, stop, line.watch(&stop))) << afterModule;
    }
}

}  // namespace
}  // namespace vurn
