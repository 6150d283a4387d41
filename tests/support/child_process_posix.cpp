/*
 * Forks and execs a program with its standard streams redirected to files, then polls it until it
 * ends or a limit passes. The constructor sets pid_, which the other methods use to signal, reap
 * or measure the child. Once wait has reaped it, reaped_ keeps them off a pid the system may give
 * to another process.
 */
#include "child_process.h"

#include <fcntl.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <fstream>
#include <sstream>
#include <stdexcept>
#include <thread>

namespace vurn::test {

ChildProcess::ChildProcess(const std::vector<std::string>& argv, const std::string& outputFile,
                           const std::string& inputFile, const std::vector<std::string>& environment) {
    std::vector<char*> args;
    for (const auto& a : argv) args.push_back(const_cast<char*>(a.c_str()));
    args.push_back(nullptr);
    pid_ = ::fork();
    if (pid_ < 0) throw std::runtime_error("fork failed");
    if (pid_ == 0) {
        const int in = ::open(inputFile.empty() ? "/dev/null" : inputFile.c_str(), O_RDONLY);
        const int out = ::open(outputFile.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
        // A file that cannot be opened ends the child with 127, the same code as a failed execv,
        // and wait returns it.
        if (in < 0 || out < 0) ::_exit(127);
        ::dup2(in, 0);
        ::dup2(out, 1);
        ::dup2(out, 2);
        // putenv keeps the pointer rather than a copy; the strings stay alive until execv replaces
        // the process.
        for (const auto& e : environment) ::putenv(const_cast<char*>(e.c_str()));
        ::execv(args[0], args.data());
        ::_exit(127);
    }
}

ChildProcess::~ChildProcess() {
    if (!reaped_ && pid_ > 0) {
        ::kill(pid_, SIGKILL);
        ::waitpid(pid_, nullptr, 0);
    }
}

void ChildProcess::signal(int sig) {
    if (!reaped_) ::kill(pid_, sig);
}

std::optional<int> ChildProcess::wait(std::chrono::milliseconds limit) {
    const auto end = std::chrono::steady_clock::now() + limit;
    for (;;) {
        int status = 0;
        const pid_t r = ::waitpid(pid_, &status, WNOHANG);
        if (r == pid_) {
            reaped_ = true;
            if (WIFEXITED(status)) return WEXITSTATUS(status);
            return -WTERMSIG(status);
        }
        // Tested after waitpid, so even a zero limit polls once. The child stays unreaped and can
        // be waited for again.
        if (std::chrono::steady_clock::now() > end) return std::nullopt;
        std::this_thread::sleep_for(std::chrono::milliseconds(20));
    }
}

}  // namespace vurn::test

namespace vurn::test {

std::optional<double> ChildProcess::processorSeconds() const {
    if (pid_ < 0 || reaped_) return std::nullopt;
    std::ifstream in("/proc/" + std::to_string(pid_) + "/stat");
    std::string stat;
    std::getline(in, stat);
    // The program's name, in parentheses, may hold blanks; the fields after
    // it are numbers: state is the third field, user and system time the
    // 14th and 15th, in clock ticks.
    const auto nameEnd = stat.rfind(')');
    if (nameEnd == std::string::npos) return std::nullopt;
    std::istringstream fields(stat.substr(nameEnd + 1));
    std::string skip;
    // Eleven reads drop fields 3 to 13, leaving the stream at field 14.
    for (int field = 3; field <= 13; ++field) fields >> skip;
    unsigned long long user = 0, system = 0;
    if (!(fields >> user >> system)) return std::nullopt;
    // With 100 ticks a second, 200 user and 50 system ticks give 2.5 seconds.
    return static_cast<double>(user + system) / static_cast<double>(::sysconf(_SC_CLK_TCK));
}

}  // namespace vurn::test
