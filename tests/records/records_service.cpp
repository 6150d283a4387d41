/*
 * Runs the built records program for the tests, either as a command that finishes or as a service
 * that stays up, and talks to the service over HTTP. A test picks a database, adds tokens with
 * one-off commands, then starts a service on that same database and sends requests with those
 * tokens. Child output goes to files in the test's folder, which are read back for tokens, the
 * listening port and failure messages. Unique names keep tests apart where they share a database.
 */
#include "records_service.h"

#include <gtest/gtest.h>
#include <signal.h>

#include <atomic>
#include <cstdlib>
#include <fstream>
#include <random>
#include <regex>
#include <stdexcept>
#include <sstream>
#include <thread>

namespace vurn::test {
namespace {

std::string readFile(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    std::ostringstream text;
    text << in.rdbuf();
    return text.str();
}

std::mt19937_64& randomBits() {
    static std::mt19937_64 bits(std::random_device{}());
    return bits;
}

}  // namespace

std::vector<std::string> testDatabases() {
    std::vector<std::string> kinds = {"sqlite"};
    if (const char* uri = std::getenv("FLASHVURN480_RECORDS_TEST_POSTGRES"); uri && *uri) kinds.push_back("postgresql");
    return kinds;
}

// A kind of "postgresql" is valid only while the variable is set, as testDatabases() checks: a
// null from getenv must not become a std::string. The SQLite file depends on the folder alone, so
// a service restarted with the same folder finds the same records.
std::string databaseUrl(const std::string& kind, const Folder& dir) {
    if (kind == "postgresql") return std::getenv("FLASHVURN480_RECORDS_TEST_POSTGRES");
    return "sqlite:" + dir.file("records.db");
}

// The process id separates test programs running at once, the counter separates calls within one,
// and the random tail helps when a process id comes round again in a database that outlives the
// run.
std::string uniqueName(const std::string& prefix) {
    static std::atomic<int> counter{0};
    return prefix + "-" + std::to_string(::getpid()) + "-" + std::to_string(counter++) + "-" +
           std::to_string(randomBits()() % 100000);
}

std::string newUuid() {
    const auto a = randomBits()(), b = randomBits()();
    char text[40];
    // Version 4 layout: the third group is a literal 4 and 12 random bits, the fourth is forced
    // into 8000 to bfff. Top bits of ffff in b, for example, give 3fff | 8000 = bfff.
    std::snprintf(text, sizeof text, "%08llx-%04llx-4%03llx-%04llx-%012llx", (a >> 32) & 0xffffffffULL,
                  (a >> 16) & 0xffffULL, a & 0xfffULL, ((b >> 48) & 0x3fffULL) | 0x8000ULL, b & 0xffffffffffffULL);
    return text;
}

nlohmann::json sampleRecord(const std::string& time, const std::string& outcome) {
    return {{"schema", 1},
            {"record_id", newUuid()},
            {"started", "2026-12-17T09:40:00Z"},
            {"time", time},
            {"code", outcome == "programmed" ? 0 : 4},
            {"outcome", outcome},
            {"station", "bench-3"},
            {"operator", "mira"},
            {"tool_version", "1.1.0"},
            {"front_end", "cli"},
            {"port", "/dev/ttyUSB0"},
            {"seconds", 41.5},
            {"module_id", nullptr},
            {"module_version", "1.24"},
            {"module_built", "2025-01-01"},
            {"package_version", "1.25"},
            {"package_built", "2025-06-01"},
            {"package_sha256", std::string(64, 'a')},
            {"package_file", "vurn480-1.25.pkg"},
            {"signer", nullptr},
            {"lines_written", 2048},
            {"reason", nullptr}};
}

CommandResult runRecords(const std::vector<std::string>& args, const Folder& dir) {
    std::vector<std::string> argv = {recordsProgram()};
    argv.insert(argv.end(), args.begin(), args.end());
    const std::string output = dir.file(uniqueName("command") + ".out");
    ChildProcess process(argv, output);
    CommandResult result;
    // -1000 stands for a command not over within 60 s; no real exit status has that value.
    result.exitCode = process.wait(std::chrono::seconds(60)).value_or(-1000);
    result.output = readFile(output);
    return result;
}

std::string addToken(const std::string& command, const std::string& name, const std::string& database,
                     const Folder& dir) {
    const auto result = runRecords({command, name, "--database", database}, dir);
    EXPECT_EQ(result.exitCode, 0) << result.output;
    std::string text = result.output;
    while (!text.empty() && text.back() == '\n') text.pop_back();
    // The token is the last line printed. With a single line rfind gives npos, and npos + 1 wraps
    // to 0, so the whole text is taken.
    return text.substr(text.rfind('\n') + 1);
}

RunningService::RunningService(const Folder& dir, const std::string& database, std::vector<std::string> extraArgs,
                               const std::vector<std::string>& environment)
    : logFile_(dir.file(uniqueName("service") + ".log")) {
    // Port 0 lets the system pick a free port, so several services can run side by side; the log
    // tells which one it was.
    std::vector<std::string> argv = {recordsProgram(), "serve", "--listen", "127.0.0.1:0", "--database", database};
    argv.insert(argv.end(), extraArgs.begin(), extraArgs.end());
    process_ = std::make_unique<ChildProcess>(argv, logFile_, "", environment);
    // Ready when it says where it listens: it has bound the port by then.
    static const std::regex kListening("listening on https?://.*:([0-9]+)\n");
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(30);
    while (std::chrono::steady_clock::now() < deadline) {
        std::smatch found;
        // The log may be caught half written. The newline ending the pattern keeps a port such as
        // 43127 from being read as 43.
        const std::string text = log();
        if (std::regex_search(text, found, kListening)) {
            port_ = std::stoi(found[1]);
            return;
        }
        // Also the pause between two looks at the log.
        if (const auto ended = process_->wait(std::chrono::milliseconds(20)))
            throw std::runtime_error("the service ended with " + std::to_string(*ended) + " before listening:\n" + log());
    }
    throw std::runtime_error("the service did not listen within 30 s:\n" + log());
}

std::string RunningService::log() const { return readFile(logFile_); }

long RunningService::memoryKiB(const std::string& field) const {
    std::ifstream status("/proc/" + std::to_string(pid()) + "/status");
    std::string name;
    long value = 0;
    while (status >> name) {
        // The value of a line such as "VmRSS: 5120 kB"; -1 below means the field or the process
        // was not found.
        if (name == field + ":" && status >> value) return value;
        status.ignore(1 << 10, '\n');
    }
    return -1;
}

// SIGKILL cannot be caught, so the service gets no chance to save anything on its way out.
void RunningService::kill() {
    process_->signal(SIGKILL);
    process_->wait(std::chrono::seconds(10));
}

std::optional<int> RunningService::terminate(std::chrono::milliseconds timeout) {
    process_->signal(SIGTERM);
    return process_->wait(timeout);
}

httplib::Result RunningService::post(const std::string& token, const std::string& body, const std::string& path) const {
    httplib::Client client("127.0.0.1", port_);
    client.set_read_timeout(60, 0);
    httplib::Headers headers;
    // An empty token sends no Authorization header at all, which is how the tests ask without one.
    if (!token.empty()) headers.emplace("Authorization", "Bearer " + token);
    return client.Post(path, headers, body, "application/json");
}

httplib::Result RunningService::get(const std::string& token, const std::string& pathAndQuery) const {
    httplib::Client client("127.0.0.1", port_);
    client.set_read_timeout(60, 0);
    httplib::Headers headers;
    if (!token.empty()) headers.emplace("Authorization", "Bearer " + token);
    return client.Get(pathAndQuery, headers);
}

std::vector<nlohmann::json> readBack(const RunningService& service, const std::string& viewerToken,
                                     const std::string& query) {
    const auto res = service.get(viewerToken, "/api/v1/records?" + query);
    EXPECT_TRUE(res) << "no answer";
    if (!res) return {};
    EXPECT_EQ(res->status, 200) << res->body;
    // Parsed without exceptions: a body that is not JSON fails is_object() and gives an empty
    // list, the same as no records.
    const auto body = nlohmann::json::parse(res->body, nullptr, false);
    if (!body.is_object() || !body.contains("records")) return {};
    return body["records"].get<std::vector<nlohmann::json>>();
}

}  // namespace vurn::test
