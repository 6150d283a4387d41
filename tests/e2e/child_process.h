#pragma once
// Programs run by the end-to-end tests, with their input and output in files.
#include <sys/types.h>

#include <chrono>
#include <optional>
#include <string>
#include <vector>

namespace vurn::e2e {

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
    // The exit code, or nothing when the limit passed first (or it died by a
    // signal: then -signal).
    std::optional<int> wait(std::chrono::seconds limit);

private:
    pid_t pid_ = -1;
    bool reaped_ = false;
};

std::string readFile(const std::string& path);
void writeFile(const std::string& path, const std::string& text);

}  // namespace vurn::e2e
