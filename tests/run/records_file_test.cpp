#include <gtest/gtest.h>
#include <sys/wait.h>
#include <unistd.h>

#include <fstream>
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

}  // namespace
}  // namespace vurn
