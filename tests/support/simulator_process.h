#pragma once
// Runs the real vurn480-sim program (its path in VURN480_SIM_PATH, set by the
// test target) and learns its slave's path from its first output line.
#include <chrono>
#include <csignal>
#include <spawn.h>
#include <string>
#include <sys/wait.h>
#include <thread>
#include <unistd.h>
#include <vector>

extern char** environ;

namespace vurn::testing {

class Simulator {
public:
    explicit Simulator(std::vector<std::string> args) {
        int out[2];
        if (::pipe(out) != 0) return;
        posix_spawn_file_actions_t actions;
        posix_spawn_file_actions_init(&actions);
        posix_spawn_file_actions_adddup2(&actions, out[1], STDOUT_FILENO);
        posix_spawn_file_actions_addclose(&actions, out[0]);
        args.insert(args.begin(), VURN480_SIM_PATH);
        std::vector<char*> argv;
        for (auto& a : args) argv.push_back(a.data());
        argv.push_back(nullptr);
        if (posix_spawn(&pid_, VURN480_SIM_PATH, &actions, nullptr, argv.data(), environ) != 0) pid_ = -1;
        posix_spawn_file_actions_destroy(&actions);
        ::close(out[1]);
        // The first line is the slave's path.
        char ch;
        while (::read(out[0], &ch, 1) == 1 && ch != '\n') slave_.push_back(ch);
        ::close(out[0]);
    }
    ~Simulator() {
        if (pid_ > 0) {
            ::kill(pid_, SIGKILL);
            ::waitpid(pid_, nullptr, 0);
        }
    }
    const std::string& slave() const { return slave_; }
    // Exit status, or -1 when it has not ended within `ms`.
    int waitExit(int ms) {
        for (int i = 0; i < ms / 10; ++i) {
            int status = 0;
            if (::waitpid(pid_, &status, WNOHANG) == pid_) {
                pid_ = -1;
                return WIFEXITED(status) ? WEXITSTATUS(status) : 128;
            }
            std::this_thread::sleep_for(std::chrono::milliseconds(10));
        }
        return -1;
    }
    void stop() { ::kill(pid_, SIGTERM); }

private:
    pid_t pid_ = -1;
    std::string slave_;
};

}  // namespace vurn::testing
