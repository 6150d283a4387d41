#include "simulator.h"

#include <signal.h>
#include <stdlib.h>
#include <unistd.h>

#include <algorithm>
#include <cstdlib>
#include <filesystem>
#include <thread>

#include "files.h"
#include "simulator_program.h"

namespace vurn::test {
namespace {

// How many paths the simulator prints: one per module.
std::size_t moduleCount(const std::vector<std::string>& options) {
    const auto at = std::find(options.begin(), options.end(), "--modules");
    if (at == options.end() || at + 1 == options.end()) return 1;
    return std::max(1ul, std::strtoul(at[1].c_str(), nullptr, 10));
}

}  // namespace

Simulator::Simulator(const std::vector<std::string>& options, const std::string& outputFile)
    : outputFile_(outputFile) {
    if (outputFile_.empty()) {
        std::string pattern = (std::filesystem::temp_directory_path() / "vurn480-sim-XXXXXX").string();
        const int fd = ::mkstemp(pattern.data());
        if (fd < 0) {
            startError_ = "cannot make a file for the simulator's output";
            return;
        }
        ::close(fd);
        outputFile_ = pattern;
        scratchOutput_ = true;
    }
    // A file left by an earlier simulator still holds that one's first line,
    // and the child truncates only once it runs: read too soon, it would
    // name the old slave before this simulator has made its link.
    if (!scratchOutput_) ::unlink(outputFile_.c_str());
    std::vector<std::string> argv = {simulatorProgram()};
    argv.insert(argv.end(), options.begin(), options.end());
    process_ = std::make_unique<ChildProcess>(argv, outputFile_);
    // Its first lines are the slaves' paths, printed once every line (and
    // any --link) is ready.
    const std::size_t modules = moduleCount(options);
    const auto end = std::chrono::steady_clock::now() + std::chrono::seconds(30);
    for (;;) {
        const std::string text = readFile(outputFile_);
        std::vector<std::string> paths;
        for (std::size_t at = 0, newline; paths.size() < modules && (newline = text.find('\n', at)) != std::string::npos;
             at = newline + 1)
            paths.push_back(text.substr(at, newline - at));
        const bool allPaths = std::all_of(paths.begin(), paths.end(),
                                          [](const std::string& p) { return p.rfind("/dev/", 0) == 0; });
        if (!allPaths) {
            startError_ = "the simulator did not start: " + text;
            return;
        }
        if (paths.size() == modules) {
            slaves_ = paths;
            slave_ = paths.front();
            return;
        }
        if (const auto ended = process_->wait(std::chrono::milliseconds(0))) {
            startError_ = "the simulator ended at once (status " + std::to_string(*ended) + "): " + text;
            return;
        }
        if (std::chrono::steady_clock::now() > end) {
            startError_ = "the simulator did not come up within 30 s: " + text;
            return;
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
}

Simulator::~Simulator() {
    process_.reset();
    if (scratchOutput_) ::unlink(outputFile_.c_str());
}

std::string Simulator::output() const { return readFile(outputFile_); }

void Simulator::stop() {
    if (process_) process_->signal(SIGTERM);
}

std::optional<int> Simulator::wait(std::chrono::milliseconds limit) {
    if (!process_) return std::nullopt;
    return process_->wait(limit);
}

std::optional<double> Simulator::processorSeconds() const {
    if (!process_) return std::nullopt;
    return process_->processorSeconds();
}

}  // namespace vurn::test
