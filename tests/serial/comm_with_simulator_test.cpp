// TComm64 against the simulated module on its own pseudo-terminal: the port
// settings, the write path and the event path together, the way a run uses them.
#include "async64.h"
#include "gui_queue_thread.h"

#include <gtest/gtest.h>

#include <chrono>
#include <condition_variable>
#include <cstdio>
#include <mutex>
#include <string>

#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

extern char** environ;

namespace vurn {
namespace {

using namespace std::chrono_literals;

// Runs vurn480-sim and learns its slave's path from its first line.
class Simulator {
public:
    Simulator() {
        int out[2];
        if (::pipe(out) != 0) return;
        posix_spawn_file_actions_t actions;
        posix_spawn_file_actions_init(&actions);
        posix_spawn_file_actions_adddup2(&actions, out[1], STDOUT_FILENO);
        posix_spawn_file_actions_addclose(&actions, out[0]);
        char program[] = VURN480_SIM;
        char* argv[] = {program, nullptr};
        if (posix_spawn(&pid_, program, &actions, nullptr, argv, environ) != 0) pid_ = -1;
        posix_spawn_file_actions_destroy(&actions);
        ::close(out[1]);
        char c;
        while (::read(out[0], &c, 1) == 1 && c != '\n') path_.push_back(c);
        ::close(out[0]);
    }
    ~Simulator() {
        if (pid_ <= 0) return;
        ::kill(pid_, SIGTERM);
        ::waitpid(pid_, nullptr, 0);
    }
    const std::string& path() const { return path_; }

private:
    pid_t pid_ = -1;
    std::string path_;
};

TEST(CommWithSimulator, VersionRequestIsAnsweredThroughTheEventPath) {
    Simulator sim;
    ASSERT_FALSE(sim.path().empty()) << "the simulator did not start";
    GuiQueueThread gui;
    TComm64 comm(gui);
    std::mutex mutex;
    std::condition_variable changed;
    std::string reply;
    comm.setOnRxCharSignal([&](CommPort& port, std::int32_t count) {
        std::string buf(static_cast<std::size_t>(std::max(count, 0)), '\0');
        const std::int32_t n = count > 0 ? port.Read(buf.data(), count) : 0;
        std::lock_guard lock(mutex);
        if (n > 0) reply.append(buf, 0, static_cast<std::size_t>(n));
        changed.notify_all();
    });
    comm.setDeviceName(sim.path());
    comm.setBaudRate(cbr57600);
    ASSERT_TRUE(comm.Open()) << comm.lastOpenError();
    const std::string request("\0VRZ", 4);
    ASSERT_EQ(comm.Write(request.data(), 4), 4);
    std::unique_lock lock(mutex);
    changed.wait_for(lock, 20s, [&] { return reply.size() >= 11; });
    EXPECT_EQ(reply, "vz100010109");
}

}  // namespace
}  // namespace vurn
