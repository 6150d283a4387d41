#include <gtest/gtest.h>
#include <sys/wait.h>
#include <unistd.h>

#include <fstream>
#include <iterator>
#include <set>

#include <nlohmann/json.hpp>

#include "results_log.h"
#include "temp_dir.h"

namespace vurn {
namespace {

// Two programs appending to one records file at once (two wizard windows, a
// wizard and a line) never mix inside a line.
TEST(RecordsFile, TwoProcessesAppendingGiveWholeLines) {
    test::TempDir dir("records_file_");
    const std::string path = dir.path("records.jsonl");
    constexpr int kEach = 200;
    std::vector<pid_t> children;
    for (const char* port : {"/dev/first", "/dev/second"}) {
        const pid_t child = fork();
        ASSERT_GE(child, 0);
        if (child == 0) {
            ResultsLog log;
            std::string error;
            if (!log.open(path, error, "the records file")) _exit(2);
            ModuleRecord record;
            record.port = port;
            // Long reasons make each line span several of the system's
            // buffers, where a writer in two parts would be cut into.
            record.exitCode = 4;
            record.reason = std::string(6000, 'x');
            for (int i = 0; i < kEach; ++i) {
                record.recordId = std::to_string(i);
                if (!log.append(record, error)) _exit(3);
            }
            _exit(0);
        }
        children.push_back(child);
    }
    for (const pid_t child : children) {
        int status = 0;
        ASSERT_EQ(waitpid(child, &status, 0), child);
        ASSERT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << status;
    }
    std::ifstream in(path);
    std::set<std::string> seen;
    int lines = 0;
    for (std::string line; std::getline(in, line); ++lines) {
        const auto record = nlohmann::json::parse(line, nullptr, false);
        ASSERT_FALSE(record.is_discarded()) << "line " << lines + 1 << " is cut or mixed";
        seen.insert(record["port"].get<std::string>() + " " + record["record_id"].get<std::string>());
    }
    EXPECT_EQ(lines, 2 * kEach);
    EXPECT_EQ(seen.size(), 2u * kEach);
}

// A records file whose last line was cut off (a crash or a power cut in the
// middle of a write) keeps the next record whole, on a line of its own.
TEST(RecordsFile, ARecordAfterACutLineStartsALineOfItsOwn) {
    test::TempDir dir("records_file_");
    const std::string path = dir.path("records.jsonl");
    const std::string cut = R"({"time":"2026-12-18T10:02:41Z","port":"/dev/ttyUSB0","co)";
    struct Case {
        const char* name;
        std::string before;
        std::string after;  // the file once the record is appended, without the record's line
    };
    const Case cases[] = {
        {"empty", "", ""},
        {"whole lines", "{\"a\":1}\n", "{\"a\":1}\n"},
        {"cut last line", "{\"a\":1}\n" + cut, "{\"a\":1}\n" + cut + "\n"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        std::ofstream(path, std::ios::binary | std::ios::trunc) << c.before;
        ResultsLog log;
        std::string error;
        ASSERT_TRUE(log.open(path, error, "the records file")) << error;
        ModuleRecord record;
        record.port = "/dev/ttyUSB1";
        record.recordId = "after-the-cut";
        ASSERT_TRUE(log.append(record, error)) << error;
        std::ifstream in(path, std::ios::binary);
        const std::string text((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
        ASSERT_EQ(text.substr(0, c.after.size()), c.after);
        const auto last = nlohmann::json::parse(text.substr(c.after.size()), nullptr, false);
        ASSERT_FALSE(last.is_discarded()) << text;
        EXPECT_EQ(last["record_id"], "after-the-cut");
    }
}

}  // namespace
}  // namespace vurn
