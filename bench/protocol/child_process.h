#pragma once
// Starting the programs a benchmark measures, and the simulated module they
// talk to.
#include <fcntl.h>
#include <spawn.h>
#include <unistd.h>

#include <chrono>
#include <filesystem>
#include <iostream>
#include <memory>
#include <string>
#include <vector>

#include "simulator.h"

extern char** environ;

namespace bench {

// Starts `argv`; its output goes to `stdoutFd` (-1: nowhere) and its input
// comes from `stdinFd` (-1: nothing). Returns -1 when it cannot be started.
inline pid_t spawn(const std::vector<std::string>& argv, int stdoutFd, int stdinFd = -1) {
    std::vector<char*> args;
    for (const auto& a : argv) args.push_back(const_cast<char*>(a.c_str()));
    args.push_back(nullptr);
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    if (stdoutFd >= 0) {
        posix_spawn_file_actions_adddup2(&actions, stdoutFd, 1);
        posix_spawn_file_actions_adddup2(&actions, stdoutFd, 2);
    } else {
        posix_spawn_file_actions_addopen(&actions, 1, "/dev/null", O_WRONLY, 0);
    }
    if (stdinFd >= 0)
        posix_spawn_file_actions_adddup2(&actions, stdinFd, 0);
    else
        posix_spawn_file_actions_addopen(&actions, 0, "/dev/null", O_RDONLY, 0);
    pid_t pid = -1;
    const int rc = posix_spawn(&pid, args[0], &actions, nullptr, args.data(), environ);
    posix_spawn_file_actions_destroy(&actions);
    return rc == 0 ? pid : -1;
}

// A fresh working directory and one simulator process paced at 57600 baud,
// answering as application 1.24 and erasing in `eraseMs`, serving one module
// on DIR/vurn or several on DIR/vurn-1 to DIR/vurn-N (`links`), as a
// station's adapters would give many ports.
struct SimulatedModule {
    std::string dir, link;  // `link`: the first module's line
    std::vector<std::string> links;
    std::unique_ptr<vurn::test::Simulator> sim;

    void stop() {
        if (!sim) return;
        sim->stop();
        sim->wait(std::chrono::seconds(10));
        sim.reset();
    }
};

// How the simulator hands its replies to the line: a byte at a time as each
// is clocked out, or each reply whole once its wire time has passed (as a
// module that sleeps and then writes its answer in one piece).
enum class ReplyPacing { ByteByByte, Whole };

inline const char* pacingName(ReplyPacing pacing) {
    return pacing == ReplyPacing::Whole ? "whole replies" : "byte by byte";
}

inline bool startSimulators(const std::string& name, const std::string& eraseMs, int count,
                            SimulatedModule& modules, ReplyPacing pacing) {
    std::string dirPattern = std::filesystem::temp_directory_path().string() + "/" + name + "-XXXXXX";
    if (!::mkdtemp(dirPattern.data())) {
        std::cerr << "cannot make a working directory\n";
        return false;
    }
    modules.dir = dirPattern;
    std::vector<std::string> args{"--modules", std::to_string(count), "--link",      modules.dir + "/vurn",
                                  "--pace",    "57600",                "--app-version", "124010125",
                                  "--erase-ms", eraseMs};
    if (pacing == ReplyPacing::Whole) args.push_back("--whole-replies");
    modules.sim = std::make_unique<vurn::test::Simulator>(args);
    if (modules.sim->slave().empty()) {
        std::cerr << modules.sim->startError() << "\n";
        return false;
    }
    // One module's line keeps the name as given; several are numbered.
    for (int k = 1; k <= count; ++k)
        modules.links.push_back(modules.dir + "/vurn" + (count > 1 ? "-" + std::to_string(k) : ""));
    modules.link = modules.links.front();
    return true;
}

inline bool startSimulator(const std::string& name, const std::string& eraseMs, SimulatedModule& module,
                           ReplyPacing pacing = ReplyPacing::ByteByByte) {
    return startSimulators(name, eraseMs, 1, module, pacing);
}

}  // namespace bench
