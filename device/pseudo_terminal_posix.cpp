#include "pseudo_terminal.h"

#include "sharp_timers.h"

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <poll.h>
#include <sys/file.h>
#include <sys/ioctl.h>
#include <termios.h>
#include <time.h>
#include <unistd.h>

namespace vurn {
namespace {

std::string systemError(const char* what) { return std::string(what) + ": " + std::strerror(errno); }

class PosixPseudoTerminal : public PseudoTerminal {
public:
    ~PosixPseudoTerminal() override {
        closeMaster();
        if (slave_ >= 0) ::close(slave_);
    }

    bool open(std::string& error) {
        master_ = ::posix_openpt(O_RDWR | O_NOCTTY);
        if (master_ < 0) {
            error = systemError("posix_openpt");
            return false;
        }
        if (::grantpt(master_) != 0 || ::unlockpt(master_) != 0) {
            error = systemError("grantpt/unlockpt");
            return false;
        }
        const char* name = ::ptsname(master_);
        if (name == nullptr) {
            error = systemError("ptsname");
            return false;
        }
        path_ = name;
        // Our own hold on the slave keeps the pair alive between the host's
        // opens (otherwise the master reads EIO whenever no host is there),
        // and lets us clear a stale exclusive mark without privileges. It
        // takes no flock, so the host's own lock still works.
        slave_ = ::open(path_.c_str(), O_RDWR | O_NOCTTY | O_NONBLOCK);
        if (slave_ < 0) {
            error = systemError(("open " + path_).c_str());
            return false;
        }
        termios raw{};
        if (::tcgetattr(slave_, &raw) == 0) {
            // No echo or line editing until the host sets its own mode, or
            // the module would read its own answers back.
            ::cfmakeraw(&raw);
            ::tcsetattr(slave_, TCSANOW, &raw);
        }
        const int flags = ::fcntl(master_, F_GETFL);
        ::fcntl(master_, F_SETFL, flags | O_NONBLOCK);
        // A paced byte is due on the microsecond: with the default slack each
        // timed read could wake late, which a real line never is, and a paced
        // reply would come slower than its baud rate.
        sharpenThisThreadsTimers();
        return true;
    }

    const std::string& slavePath() const override { return path_; }

    // The descriptor to wait on, or -1 while there is nothing to wait for:
    // hung up, or nobody holding the slave for a moment.
    int waitHandle(std::int64_t nowNs) const { return nowNs < passOverUntilNs_ ? -1 : master_; }

    // Hung up from the slave side: nobody holds it. Wait rather than spin;
    // the host comes back when it reopens the port.
    void passOver(std::int64_t nowNs) { passOverUntilNs_ = nowNs + kPassOverNs; }

    bool readAvailable(std::string& out, std::string& error) override {
        if (master_ < 0) {
            error = "the line has been hung up";
            return false;
        }
        char buf[4096];
        const ssize_t n = ::read(master_, buf, sizeof buf);
        if (n > 0) {
            out.append(buf, static_cast<std::size_t>(n));
            return true;
        }
        if (n < 0 && (errno == EAGAIN || errno == EINTR || errno == EIO)) return true;
        error = n == 0 ? "the pseudo-terminal closed" : systemError("read");
        return false;
    }

    bool writeSome(std::string& bytes, std::string& error) override {
        if (master_ < 0) {
            error = "the line has been hung up";
            return false;
        }
        while (!bytes.empty()) {
            const ssize_t n = ::write(master_, bytes.data(), bytes.size());
            if (n > 0) {
                bytes.erase(0, static_cast<std::size_t>(n));
                continue;
            }
            if (n < 0 && (errno == EAGAIN || errno == EINTR || errno == EIO)) return true;
            error = systemError("write");
            return false;
        }
        return true;
    }

    void clearStaleExclusive() override {
        if (slave_ < 0) return;
        int exclusive = 0;
        if (::ioctl(slave_, TIOCGEXCL, &exclusive) != 0 || exclusive == 0) return;
        // The host locks its own open file; when our lock succeeds, no host
        // holds the port any more.
        if (::flock(slave_, LOCK_EX | LOCK_NB) != 0) return;
        ::ioctl(slave_, TIOCNXCL);
        ::flock(slave_, LOCK_UN);
    }

    std::size_t unreadByHost() const override {
        int queued = 0;
        if (slave_ < 0 || ::ioctl(slave_, FIONREAD, &queued) != 0 || queued < 0) return 0;
        return static_cast<std::size_t>(queued);
    }

    void closeMaster() override {
        if (master_ >= 0) ::close(master_);
        master_ = -1;
        // Our hold would keep the line up for the host; drop it as well.
        if (slave_ >= 0) ::close(slave_);
        slave_ = -1;
    }

private:
    static constexpr std::int64_t kPassOverNs = 20000000;

    int master_ = -1;
    int slave_ = -1;
    std::string path_;
    std::int64_t passOverUntilNs_ = 0;
};

std::int64_t monotonicNs() {
    timespec now{};
    ::clock_gettime(CLOCK_MONOTONIC, &now);
    return static_cast<std::int64_t>(now.tv_sec) * 1000000000 + now.tv_nsec;
}

}  // namespace

std::unique_ptr<PseudoTerminal> PseudoTerminal::create(std::string& error) {
    auto pty = std::make_unique<PosixPseudoTerminal>();
    if (!pty->open(error)) return nullptr;
    return pty;
}

bool PseudoTerminal::waitForHosts(const std::vector<PseudoTerminal*>& lines, std::int64_t timeoutUs,
                                  std::vector<bool>& readable, std::string& error) {
    // Every line here is the POSIX one: create() makes no other kind.
    const std::int64_t now = monotonicNs();
    std::vector<pollfd> fds(lines.size());
    for (std::size_t k = 0; k < lines.size(); ++k)
        fds[k] = {static_cast<PosixPseudoTerminal*>(lines[k])->waitHandle(now), POLLIN, 0};
    readable.assign(lines.size(), false);
    timeoutUs = std::max<std::int64_t>(timeoutUs, 0);
    const timespec timeout{static_cast<time_t>(timeoutUs / 1000000), static_cast<long>(timeoutUs % 1000000) * 1000};
    const int ready = ::ppoll(fds.data(), fds.size(), &timeout, nullptr);
    if (ready < 0) {
        if (errno == EINTR) return true;
        error = systemError("poll");
        return false;
    }
    for (std::size_t k = 0; k < lines.size() && ready > 0; ++k) {
        if (fds[k].revents & POLLIN) {
            readable[k] = true;
        } else if (fds[k].revents != 0) {
            static_cast<PosixPseudoTerminal*>(lines[k])->passOver(now);
        }
    }
    return true;
}

}  // namespace vurn
