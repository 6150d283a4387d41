#include "tool_process.h"

#include <cerrno>
#include <chrono>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <thread>

#include <fcntl.h>
#include <signal.h>
#include <spawn.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

extern char** environ;

namespace vurn {
namespace {

std::string reason(const std::string& what, int error) {
    return what + ": " + std::strerror(error);
}

bool writeAll(int fd, const unsigned char* data, std::size_t size) {
    while (size > 0) {
        const ssize_t written = ::write(fd, data, size);
        if (written < 0) {
            if (errno == EINTR) continue;
            return false;
        }
        data += written;
        size -= static_cast<std::size_t>(written);
    }
    return true;
}

}  // namespace

std::string defaultTempParent() {
    std::error_code ec;
    const auto dir = std::filesystem::temp_directory_path(ec);
    return ec ? std::string("/tmp") : dir.string();
}

std::optional<std::string> makePrivateDirectory(const std::string& parent, std::string& error) {
    std::string pattern = parent + "/flashvurn480-XXXXXX";
    // mkdtemp creates the directory with mode 0700 under a name nobody could
    // have prepared in advance.
    if (::mkdtemp(pattern.data()) == nullptr) {
        error = reason("cannot create a directory in " + parent, errno);
        return std::nullopt;
    }
    return pattern;
}

bool writeNewExecutable(const std::string& path, const unsigned char* data, std::size_t size,
                        std::string& error) {
    const int fd = ::open(path.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0700);
    if (fd < 0) {
        error = reason("cannot create " + path, errno);
        return false;
    }
    bool ok = writeAll(fd, data, size);
    int savedErrno = errno;
    if (::close(fd) != 0 && ok) {
        ok = false;
        savedErrno = errno;
    }
    if (!ok) {
        error = reason("cannot write " + path, savedErrno);
        ::unlink(path.c_str());
    }
    return ok;
}

bool fileExists(const std::string& path) {
    struct stat st {};
    return ::stat(path.c_str(), &st) == 0 && S_ISREG(st.st_mode);
}

void removeFile(const std::string& path) { ::unlink(path.c_str()); }

void removeDirectory(const std::string& path) { ::rmdir(path.c_str()); }

std::string discardedOutputPath() { return "/dev/null"; }

std::unique_ptr<ChildProcess> ChildProcess::start(const std::string& program,
                                                  const std::vector<std::string>& arguments,
                                                  std::string& error, const std::string& outputPath) {
    std::vector<char*> argv;
    argv.push_back(const_cast<char*>(program.c_str()));
    for (const auto& argument : arguments) argv.push_back(const_cast<char*>(argument.c_str()));
    argv.push_back(nullptr);

    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_addopen(&actions, STDIN_FILENO, "/dev/null", O_RDONLY, 0);
    if (!outputPath.empty()) {
        posix_spawn_file_actions_addopen(&actions, STDOUT_FILENO, outputPath.c_str(),
                                         O_WRONLY | O_CREAT | O_APPEND, 0600);
        posix_spawn_file_actions_adddup2(&actions, STDOUT_FILENO, STDERR_FILENO);
    }
    posix_spawn_file_actions_addclosefrom_np(&actions, STDERR_FILENO + 1);
    posix_spawnattr_t attributes;
    posix_spawnattr_init(&attributes);
    // A group of its own, so that stopping the tool also stops what it started
    // and a Ctrl-C meant for the front end does not cut the tool off mid-write.
    posix_spawnattr_setpgroup(&attributes, 0);
    // The tool starts with the signal handling a program expects, whatever
    // its starter blocked or ignored for itself.
    sigset_t none, defaults;
    sigemptyset(&none);
    posix_spawnattr_setsigmask(&attributes, &none);
    sigemptyset(&defaults);
    for (const int sig : {SIGINT, SIGTERM, SIGHUP, SIGQUIT, SIGPIPE}) sigaddset(&defaults, sig);
    posix_spawnattr_setsigdefault(&attributes, &defaults);
    posix_spawnattr_setflags(&attributes, POSIX_SPAWN_SETPGROUP | POSIX_SPAWN_SETSIGMASK | POSIX_SPAWN_SETSIGDEF);

    pid_t pid = 0;
    int result = 0;
    // A copy just written can still be held open for writing by a child that
    // another thread forked meanwhile; that passes within moments.
    for (int attempt = 0; attempt < 10; ++attempt) {
        result = posix_spawn(&pid, program.c_str(), &actions, &attributes, argv.data(), environ);
        if (result != ETXTBSY) break;
        std::this_thread::sleep_for(std::chrono::milliseconds(20));
    }
    posix_spawnattr_destroy(&attributes);
    posix_spawn_file_actions_destroy(&actions);
    if (result != 0) {
        error = reason("cannot start " + program, result);
        return nullptr;
    }
    return std::unique_ptr<ChildProcess>(new ChildProcess(pid));
}

ChildProcess::~ChildProcess() {
    if (running()) kill();
}

void ChildProcess::poll(bool block) {
    if (ended_) return;
    int status = 0;
    pid_t result;
    do {
        result = ::waitpid(static_cast<pid_t>(id_), &status, block ? 0 : WNOHANG);
    } while (result < 0 && errno == EINTR);
    if (result == static_cast<pid_t>(id_)) {
        ended_ = true;
        status_ = status;
    } else if (result < 0) {
        // Reaped elsewhere (or never ours): there is nothing left to wait for.
        ended_ = true;
        status_ = -1;
    }
}

bool ChildProcess::waitForExit(std::uint32_t ms) {
    using namespace std::chrono;
    const auto deadline = steady_clock::now() + milliseconds(ms);
    for (;;) {
        poll(false);
        if (ended_) return true;
        const auto now = steady_clock::now();
        if (now >= deadline) return false;
        std::this_thread::sleep_for(std::min<steady_clock::duration>(milliseconds(5), deadline - now));
    }
}

bool ChildProcess::running() {
    poll(false);
    return !ended_;
}

std::optional<int> ChildProcess::exitCode() {
    poll(false);
    if (!ended_ || status_ == -1 || !WIFEXITED(status_)) return std::nullopt;
    return WEXITSTATUS(status_);
}

void ChildProcess::kill() {
    poll(false);
    if (ended_) return;
    if (::kill(-static_cast<pid_t>(id_), SIGKILL) != 0) ::kill(static_cast<pid_t>(id_), SIGKILL);
    poll(true);
}

}  // namespace vurn
