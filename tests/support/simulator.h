#pragma once
// The simulated module (vurn480-sim) as a child process on its own
// pseudo-terminal, for tests and benchmarks. POSIX only (simulator_posix.cpp).
#include <chrono>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "child_process.h"

namespace vurn::test {

class Simulator {
public:
    // Starts the simulator with `options` and waits until it serves its lines
    // (it prints each slave's path first, one a line, as many as its
    // --modules says). Its output goes to `outputFile`, or
    // to a scratch file of its own when that is empty. A simulator that does
    // not come up leaves slave() empty and says why in startError().
    explicit Simulator(const std::vector<std::string>& options, const std::string& outputFile = "");
    // Kills a simulator still running.
    ~Simulator();
    Simulator(const Simulator&) = delete;
    Simulator& operator=(const Simulator&) = delete;

    // The (first) pseudo-terminal's slave path; empty when it did not start.
    const std::string& slave() const { return slave_; }
    // Every module's slave path, in order; empty when it did not start.
    const std::vector<std::string>& slaves() const { return slaves_; }
    const std::string& startError() const { return startError_; }
    // Everything it has printed so far.
    std::string output() const;

    // Asks it to end, as a user's Ctrl+C would; it writes its --flash-out
    // file and removes its --link on the way out.
    void stop();
    // Its exit code, -signal when a signal ended it, or nothing when it is
    // still running after `limit`.
    std::optional<int> wait(std::chrono::milliseconds limit);
    // Processor time it has used so far, while it runs.
    std::optional<double> processorSeconds() const;

private:
    std::string outputFile_;
    bool scratchOutput_ = false;
    std::unique_ptr<ChildProcess> process_;
    std::string slave_;
    std::vector<std::string> slaves_;
    std::string startError_;
};

}  // namespace vurn::test
