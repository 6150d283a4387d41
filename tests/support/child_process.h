#pragma once
// Programs run by tests and benchmarks, with their input and output in files.
// POSIX only (child_process_posix.cpp).
#include <sys/types.h>

#include <chrono>
#include <optional>
#include <string>
#include <vector>

namespace vurn::test {

class ChildProcess {
public:
    // Runs argv[0] with stdin from `inputFile` (or /dev/null) and stdout and
    // stderr into `outputFile`; `environment` entries are added as NAME=VALUE.
    ChildProcess(const std::vector<std::string>& argv, const std::string& outputFile,
                 const std::string& inputFile = "", const std::vector<std::string>& environment = {});
    ~ChildProcess();
    ChildProcess(const ChildProcess&) = delete;
    ChildProcess& operator=(const ChildProcess&) = delete;

    void signal(int sig);
    pid_t pid() const { return pid_; }
    // The exit code, -signal when a signal ended it, or nothing when the
    // limit passed first.
    std::optional<int> wait(std::chrono::milliseconds limit);
    // User and system time it has used so far, while it runs; nothing once
    // it has ended or when the system does not say.
    std::optional<double> processorSeconds() const;

private:
    pid_t pid_ = -1;
    bool reaped_ = false;
};

}  // namespace vurn::test
