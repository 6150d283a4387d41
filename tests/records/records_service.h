#pragma once
// The records service as the tests meet it: the program started on a free
// port against a database, tokens made by its own commands, and requests
// through cpp-httplib's client.
#include <httplib.h>

#include <chrono>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include <nlohmann/json.hpp>

#include "child_process.h"
#include "records_program.h"
#include "temp_dir.h"

namespace vurn::test {

// Where the helpers below put their files: a test's scratch folder, or any
// folder (a benchmark runs outside a test).
class Folder {
public:
    Folder(const TempDir& dir) : path_(dir.dir()) {}
    Folder(std::filesystem::path path) : path_(std::move(path)) {}
    std::string file(const std::string& name) const { return (path_ / name).string(); }

private:
    std::filesystem::path path_;
};

// The databases a test runs against: a SQLite file in `dir`, and PostgreSQL
// when FLASHVURN480_RECORDS_TEST_POSTGRES holds a libpq URI (the records
// test stage starts one).
std::vector<std::string> testDatabases();
std::string databaseUrl(const std::string& kind, const Folder& dir);

// A name no other test (or earlier run on the same PostgreSQL) has used.
std::string uniqueName(const std::string& prefix);
std::string newUuid();

// A whole record (schema 1) that the service accepts.
nlohmann::json sampleRecord(const std::string& time = "2026-12-17T09:41:07Z", const std::string& outcome = "programmed");

struct CommandResult {
    int exitCode = -1;
    std::string output;
};
// The program run once with `args`; waits for it.
CommandResult runRecords(const std::vector<std::string>& args, const Folder& dir);
// A new token of `command` (add-station, add-viewer): the output's last line.
std::string addToken(const std::string& command, const std::string& name, const std::string& database,
                     const Folder& dir);

class RunningService {
public:
    // Started and listening; throws with the service's output otherwise.
    // `environment` entries (NAME=VALUE) are added to the service's own.
    RunningService(const Folder& dir, const std::string& database, std::vector<std::string> extraArgs = {},
                   const std::vector<std::string>& environment = {});
    int port() const { return port_; }
    pid_t pid() const { return process_->pid(); }
    std::string log() const;
    // "VmRSS" (resident now) or "VmHWM" (the peak) of the service, in KiB.
    long memoryKiB(const std::string& field) const;
    // Killed at once, as a power cut or `kill -9` would.
    void kill();
    // Asked to stop (SIGTERM); its exit code, or nothing when it is still
    // running after `timeout`.
    std::optional<int> terminate(std::chrono::milliseconds timeout);

    httplib::Result post(const std::string& token, const std::string& body,
                         const std::string& path = "/api/v1/records") const;
    httplib::Result get(const std::string& token, const std::string& pathAndQuery) const;

private:
    std::string logFile_;
    std::unique_ptr<ChildProcess> process_;
    int port_ = 0;
};

// A station's records read back through a viewer token, newest first.
std::vector<nlohmann::json> readBack(const RunningService& service, const std::string& viewerToken,
                                     const std::string& query);

}  // namespace vurn::test
