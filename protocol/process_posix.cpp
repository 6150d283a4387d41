#include "tool_process.h"

#include <cerrno>
#include <chrono>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <thread>

#include <fcntl.h>
#include <poll.h>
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

// Why the tool's copy must not be started from a folder made in `parent`,
// or "". The copy is started by its path: whoever may rename the entries of
// `parent` could swap the private folder for one of their own between the
// writing and the start, and have their program run in the tool's place.
std::string sharedParentFault(const std::string& parent) {
    struct stat st {};
    if (::stat(parent.c_str(), &st) != 0) return "";  // the folder's making says why
    if (st.st_uid != 0 && st.st_uid != ::geteuid())
        return parent + " belongs to another user (uid " + std::to_string(st.st_uid) +
               "), who could swap the ISP tool's copy; set TMPDIR to a folder of your own";
    // The sticky bit (as on /tmp) keeps others from renaming what is not
    // theirs.
    if ((st.st_mode & (S_IWGRP | S_IWOTH)) && !(st.st_mode & S_ISVTX))
        return "other users can write to " + parent +
               " and could swap the ISP tool's copy; set TMPDIR to a folder of your own or a sticky one like /tmp";
    return "";
}

}  // namespace

std::string defaultTempParent() {
    std::error_code ec;
    const auto dir = std::filesystem::temp_directory_path(ec);
    return ec ? std::string("/tmp") : dir.string();
}

std::optional<std::string> makePrivateDirectory(const std::string& parent, std::string& error) {
    if (std::string fault = sharedParentFault(parent); !fault.empty()) {
        error = fault;
        return std::nullopt;
    }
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

std::string pathInDirectory(const std::string& directory, const std::string& name) {
    return directory + "/" + name;
}

bool fileExists(const std::string& path) {
    struct stat st {};
    return ::stat(path.c_str(), &st) == 0 && S_ISREG(st.st_mode);
}

void removeFile(const std::string& path) { ::unlink(path.c_str()); }

void removeDirectory(const std::string& path) { ::rmdir(path.c_str()); }

std::unique_ptr<ChildProcess> ChildProcess::start(const std::string& program,
                                                  const std::vector<std::string>& arguments,
                                                  std::string& error) {
    std::vector<char*> argv;
    argv.push_back(const_cast<char*>(program.c_str()));
    for (const auto& argument : arguments) argv.push_back(const_cast<char*>(argument.c_str()));
    argv.push_back(nullptr);

    // Close-on-exec from the start: a program another thread starts
    // meanwhile must not keep the write end, or the pipe would never end.
    int pipeEnds[2];
    if (::pipe2(pipeEnds, O_CLOEXEC) != 0) {
        error = reason("cannot make a pipe for " + program + "'s output", errno);
        return nullptr;
    }
    ::fcntl(pipeEnds[0], F_SETFL, ::fcntl(pipeEnds[0], F_GETFL) | O_NONBLOCK);

    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_addopen(&actions, STDIN_FILENO, "/dev/null", O_RDONLY, 0);
    posix_spawn_file_actions_adddup2(&actions, pipeEnds[1], STDOUT_FILENO);
    posix_spawn_file_actions_adddup2(&actions, pipeEnds[1], STDERR_FILENO);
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
    ::close(pipeEnds[1]);
    if (result != 0) {
        ::close(pipeEnds[0]);
        error = reason("cannot start " + program, result);
        return nullptr;
    }
    return std::unique_ptr<ChildProcess>(new ChildProcess(pid, pipeEnds[0]));
}

ChildProcess::~ChildProcess() {
    if (running()) kill();
    closeOutput();
}

bool ChildProcess::readOutput(const LineSink& lines) {
    if (!outputOpen_) return false;
    char buffer[4096];
    for (;;) {
        const ssize_t got = ::read(static_cast<int>(output_), buffer, sizeof buffer);
        if (got > 0) {
            takeOutput(buffer, static_cast<std::size_t>(got), lines);
            continue;
        }
        if (got < 0 && errno == EINTR) continue;
        if (got < 0 && (errno == EAGAIN || errno == EWOULDBLOCK)) return true;
        closeOutput();
        return false;
    }
}

void ChildProcess::closeOutput() {
    if (!outputOpen_) return;
    ::close(static_cast<int>(output_));
    outputOpen_ = false;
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

bool ChildProcess::waitForExit(std::uint32_t ms, const LineSink& lines) {
    using namespace std::chrono;
    const auto deadline = steady_clock::now() + milliseconds(ms);
    for (;;) {
        const bool more = readOutput(lines);
        poll(false);
        if (ended_) {
            // What it wrote last is in the pipe already; something it started
            // may hold the pipe open longer, so nothing waits for its end.
            readOutput(lines);
            flushOutput(lines);
            return true;
        }
        const auto now = steady_clock::now();
        if (now >= deadline) return false;
        const auto wait = std::min<steady_clock::duration>(milliseconds(5), deadline - now);
        if (more) {
            pollfd fd{static_cast<int>(output_), POLLIN, 0};
            ::poll(&fd, 1, static_cast<int>(duration_cast<milliseconds>(wait).count()) + 1);
        } else {
            std::this_thread::sleep_for(wait);
        }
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
