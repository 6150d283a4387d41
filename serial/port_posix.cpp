// The serial platform layer on POSIX (Linux first). Transfers and event waits
// are poll() loops on a non-blocking descriptor, each also watching a wake pipe
// so that closing the port interrupts them at once.
#include "serial_link.h"
#include "use_gate.h"

#include "burst_hold.h"
#include "sharp_timers.h"
#include "byte_arrivals.h"

#include "comm_events.h"
#include "posix_line_settings.h"

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <chrono>
#include <condition_variable>
#include <cstring>
#include <mutex>

#include <fcntl.h>
#include <poll.h>
#include <sys/file.h>
#include <sys/ioctl.h>
#include <termios.h>
#include <unistd.h>
#ifdef __linux__
#include <linux/serial.h>
#endif

namespace vurn::serialio {
namespace {

// Modem lines and line errors have no wake-up of their own that can be
// interrupted, so they are sampled at this period while watched.
constexpr int kSamplePeriodMs = 20;
constexpr int kHungUpRecheckMs = 100;
constexpr std::int32_t kLargestBurst = 4096;

using SteadyClock = std::chrono::steady_clock;

int msLeft(SteadyClock::time_point start, std::uint32_t limitMs) {
    const auto spent = std::chrono::duration_cast<std::chrono::milliseconds>(SteadyClock::now() - start).count();
    const long long left = static_cast<long long>(limitMs) - spent;
    return left <= 0 ? 0 : static_cast<int>(std::min<long long>(left, 1 << 30));
}

// A manual-reset signal a poll() can wait on: once raised it stays raised.
class WakePipe {
public:
    WakePipe() {
        if (::pipe(fds_) != 0) {
            fds_[0] = fds_[1] = -1;
            return;
        }
        for (int fd : fds_) {
            ::fcntl(fd, F_SETFL, ::fcntl(fd, F_GETFL) | O_NONBLOCK);
            ::fcntl(fd, F_SETFD, FD_CLOEXEC);
        }
    }
    ~WakePipe() {
        for (int fd : fds_)
            if (fd >= 0) ::close(fd);
    }
    WakePipe(const WakePipe&) = delete;
    WakePipe& operator=(const WakePipe&) = delete;

    void raise() {
        if (raised_.exchange(true)) return;
        const char byte = 1;
        [[maybe_unused]] const auto n = ::write(fds_[1], &byte, 1);
    }
    bool raised() const { return raised_.load(); }
    int pollFd() const { return fds_[0]; }

private:
    int fds_[2];
    std::atomic<bool> raised_{false};
};

OpenError openErrorFor(int err, const std::string& name) {
    switch (err) {
        case ENOENT:
        case ENXIO:
        case ENODEV:
        case ENOTDIR:
            return {OpenFailure::Absent, "Port " + name + " does not exist"};
        case EBUSY:
        case EWOULDBLOCK:
            return {OpenFailure::InUse, "Port " + name + " is in use by another program"};
        case EACCES:
        case EPERM:
            return {OpenFailure::PermissionDenied,
                    "No permission to open port " + name +
                        ": the user must be a member of the \"dialout\" group"};
        case ENOTTY:
            return {OpenFailure::NotSerial, name + " is not a serial port"};
        default:
            return {OpenFailure::Other, "Cannot open port " + name + ": " + std::strerror(err)};
    }
}

class PosixLink;

class PosixEventWaiter : public EventWaiter {
public:
    PosixEventWaiter(std::shared_ptr<PosixLink> link, std::uint32_t mask);
    WaitOutcome wait(std::uint32_t timeoutMs, std::uint32_t& events) override;
    void stop() override { stop_.raise(); }
    void pause(std::uint32_t ms) override {
        pollfd p{stop_.pollFd(), POLLIN, 0};
        ::poll(&p, 1, static_cast<int>(std::min<std::uint32_t>(ms, 1u << 30)));
    }
    std::int32_t countedInQueue() const override { return counted_; }

private:
    // `knownWaiting`: the bytes waiting, when the caller has just counted them.
    std::uint32_t collect(int fd, short revents, bool waitedOnForInput, std::int32_t knownWaiting = -1);
    std::uint32_t gatherBurst(int fd, std::uint32_t events);
    ByteArrivals::Woken sleepOnTimer(int fd, std::chrono::nanoseconds pause, short& revents);
    // Bytes seen at the last look that nobody has taken since. They keep
    // POLLIN ready, so while they wait the descriptor is sampled instead of
    // waited on.
    bool bytesWaiting() const;

    std::shared_ptr<PosixLink> link_;
    const std::uint32_t mask_;
    WakePipe stop_;
    std::uint64_t lastArrived_ = 0;
    std::int32_t counted_ = -1;
    bool hungUp_ = false;
    // Made at the first hold; null where arrivals cannot be watched.
    std::unique_ptr<ByteArrivals> arrivals_;
    bool arrivalsTried_ = false;
    bool watchModem_ = false;
    std::uint32_t lastModem_ = 0;
#ifdef TIOCGICOUNT
    bool watchCounters_ = false;
    serial_icounter_struct lastCounters_{};
#endif
};

class PosixLink : public SerialLink, public std::enable_shared_from_this<PosixLink> {
public:
    explicit PosixLink(int fd) : fd_(fd) {}
    ~PosixLink() override { close(); }

    // A call's hold on the handle; see UseGate.
    struct Use : UseGate::Use {
        explicit Use(PosixLink& link) : UseGate::Use(link.gate_) {}
    };

    void setQueueSizes(std::int32_t, std::int32_t) override {
        // The kernel's tty queues have a fixed size.
    }
    void setReadInterval(std::uint32_t ms) override { interval_.store(ms); }
    void setReceiveBurst(std::int32_t bytes) override {
        receiveBurst_.store(std::clamp<std::int32_t>(bytes, 1, kLargestBurst));
    }

    bool setLine(LineField field, std::uint32_t value) override {
        Use use(*this);
        if (!use) return false;
        termios t{};
        if (::tcgetattr(fd_, &t) != 0) return false;
        if (!applyLineSetting(t, field, value)) return false;
        if (::tcsetattr(fd_, TCSANOW, &t) != 0) return false;
        if (field == LineField::BaudRate) baud_.store(value);
        return true;
    }

    std::int32_t read(void* buffer, std::int32_t count, std::uint32_t timeoutMs) override {
        Use use(*this);
        if (!use || count < 1) return -1;
        auto* bytes = static_cast<char*>(buffer);
        std::int32_t got = 0;
        const auto start = SteadyClock::now();
        // The caller usually comes because bytes wait: the read itself says
        // whether they do, so the first one needs no poll() before it. With
        // nothing there (0 or EAGAIN, as VMIN 0 gives) the poll below decides,
        // a hang-up included.
        if (!cancel_.raised()) {
            const ssize_t n = ::read(fd_, bytes, static_cast<size_t>(count));
            if (n > 0) {
                got = static_cast<std::int32_t>(n);
                consumed_.fetch_add(static_cast<std::uint64_t>(n));
                if (got == count) return got;
            }
        }
        for (;;) {
            const int left = msLeft(start, timeoutMs);
            if (left == 0) return got > 0 ? got : -1;
            const int wait = got == 0 ? left : std::min<int>(left, static_cast<int>(interval_.load()));
            pollfd fds[2] = {{fd_, POLLIN, 0}, {cancel_.pollFd(), POLLIN, 0}};
            const int ready = ::poll(fds, 2, wait);
            if (ready < 0) {
                if (errno == EINTR) continue;
                return got > 0 ? got : -1;
            }
            // Bytes already taken from the driver are handed out even when the
            // port closes under us: dropping them would lose them for good.
            if (fds[1].revents != 0) return got > 0 ? got : -1;
            if (ready == 0) {
                if (got > 0) return got;  // the gap between two bytes ran out
                continue;
            }
            const ssize_t n = ::read(fd_, bytes + got, static_cast<size_t>(count - got));
            if (n > 0) {
                got += static_cast<std::int32_t>(n);
                consumed_.fetch_add(static_cast<std::uint64_t>(n));
                if (got == count) return got;
                continue;
            }
            if (n < 0 && (errno == EAGAIN || errno == EINTR)) continue;
            hungUp_.store(true);
            return got > 0 ? got : -1;
        }
    }

    std::int32_t write(const void* buffer, std::int32_t count, std::uint32_t timeoutMs) override {
        Use use(*this);
        if (!use || count < 1) return -1;
        const auto* bytes = static_cast<const char*>(buffer);
        std::int32_t sent = 0;
        const auto start = SteadyClock::now();
        while (sent < count) {
            const ssize_t n = ::write(fd_, bytes + sent, static_cast<size_t>(count - sent));
            if (n > 0) {
                sent += static_cast<std::int32_t>(n);
                continue;
            }
            if (n < 0 && errno == EINTR) continue;
            if (n < 0 && errno != EAGAIN) {
                if (errno == EIO) hungUp_.store(true);
                return -1;
            }
            const int left = msLeft(start, timeoutMs);
            if (left == 0) return -1;
            pollfd fds[2] = {{fd_, POLLOUT, 0}, {cancel_.pollFd(), POLLIN, 0}};
            const int ready = ::poll(fds, 2, left);
            if (ready < 0 && errno != EINTR) return -1;
            if (fds[1].revents != 0) return -1;
        }
        return count;
    }

    void purgeInput() override {
        Use use(*this);
        if (!use) return;
        const std::int32_t waiting = inQueue();
        ::tcflush(fd_, TCIFLUSH);
        consumed_.fetch_add(static_cast<std::uint64_t>(waiting));
    }

    PortStatus clearErrors() override {
        PortStatus status;
        Use use(*this);
        if (!use) return status;
        status.inQueue = inQueue();
        if (hungUp_.load()) status.errors |= CE_HANGUP;
        // There is no DSR flow control here to hold anything back; what the
        // DSR event should tell is whether the line is up, so the line it is.
        std::uint32_t modem = 0;
        if (readModem(modem)) status.dsrHold = (modem & MS_DSR_ON) == 0;
#ifdef TIOCGICOUNT
        serial_icounter_struct now{};
        if (readCounters(now)) {
            std::lock_guard lock(countersLock_);
            if (countersKnown_) {
                if (now.buf_overrun != counters_.buf_overrun) status.errors |= CE_RXOVER;
                if (now.overrun != counters_.overrun) status.errors |= CE_OVERRUN;
                if (now.parity != counters_.parity) status.errors |= CE_RXPARITY;
                if (now.frame != counters_.frame) status.errors |= CE_FRAME;
                if (now.brk != counters_.brk) status.errors |= CE_BREAK;
            }
            counters_ = now;
            countersKnown_ = true;
        }
#endif
        return status;
    }

    bool modemStatus(std::uint32_t& status) override {
        Use use(*this);
        return use && readModem(status);
    }

    std::unique_ptr<EventWaiter> eventWaiter(std::uint32_t commMask) override {
        return std::make_unique<PosixEventWaiter>(shared_from_this(), commMask);
    }

    void close() override {
        if (!gate_.close([this] { cancel_.raise(); })) return;
        // A pty keeps its input queue across a close of the slave: what is
        // left must not greet the next user of the port.
        ::tcflush(fd_, TCIFLUSH);
        ::ioctl(fd_, TIOCNXCL);
        ::flock(fd_, LOCK_UN);
        ::close(fd_);
    }

    bool isClosed() const override {
        return gate_.closed();
    }

private:
    friend class PosixEventWaiter;

    // A character's time on the wire: start bit, eight data bits, stop bit.
    // A longer frame only makes the waiter look once more.
    std::chrono::nanoseconds characterTime() const {
        const std::uint32_t baud = baud_.load();
        return std::chrono::nanoseconds(baud == 0 ? 0 : 10'000'000'000LL / baud);
    }

    std::int32_t inQueue() const {
        int waiting = 0;
        if (::ioctl(fd_, FIONREAD, &waiting) != 0 || waiting < 0) return 0;
        return waiting;
    }

    // A pty or a driver without modem lines or error counters says so on
    // every call; asking once is enough, since this runs on every event.
    static bool unsupported(int err) { return err == ENOTTY || err == EINVAL; }

    bool readModem(std::uint32_t& status) const {
        if (noModemLines_.load()) return false;
        int lines = 0;
        if (::ioctl(fd_, TIOCMGET, &lines) != 0) {
            if (unsupported(errno)) noModemLines_.store(true);
            return false;
        }
        status = 0;
        if (lines & TIOCM_CTS) status |= MS_CTS_ON;
        if (lines & TIOCM_DSR) status |= MS_DSR_ON;
        if (lines & TIOCM_RNG) status |= MS_RING_ON;
        if (lines & TIOCM_CAR) status |= MS_RLSD_ON;
        return true;
    }

#ifdef TIOCGICOUNT
    bool readCounters(serial_icounter_struct& counters) const {
        if (noCounters_.load()) return false;
        if (::ioctl(fd_, TIOCGICOUNT, &counters) == 0) return true;
        if (unsupported(errno)) noCounters_.store(true);
        return false;
    }
#endif

    const int fd_;
    WakePipe cancel_;
    UseGate gate_;
    std::mutex countersLock_;
    std::atomic<std::uint32_t> interval_{250};
    std::atomic<std::int32_t> receiveBurst_{1};
    // As last set; 0 until then, which gathers nothing.
    std::atomic<std::uint32_t> baud_{0};
    // Every byte taken out of the input queue so far (read or purged): with
    // the bytes still waiting it tells the event waiter whether new ones came.
    std::atomic<std::uint64_t> consumed_{0};
    std::atomic<bool> hungUp_{false};
    mutable std::atomic<bool> noModemLines_{false};
    mutable std::atomic<bool> noCounters_{false};
#ifdef TIOCGICOUNT
    bool countersKnown_ = false;
    serial_icounter_struct counters_{};
#endif
};

PosixEventWaiter::PosixEventWaiter(std::shared_ptr<PosixLink> link, std::uint32_t mask)
    : link_(std::move(link)), mask_(mask) {
    PosixLink::Use use(*link_);
    if (!use) return;
    // Bytes that were already waiting count as new: the first wait reports them.
    lastArrived_ = link_->consumed_.load();
    if (mask_ & (EV_CTS | EV_DSR | EV_RING | EV_RLSD)) watchModem_ = link_->readModem(lastModem_);
#ifdef TIOCGICOUNT
    if (mask_ & (EV_BREAK | EV_ERR)) watchCounters_ = link_->readCounters(lastCounters_);
#endif
}

bool PosixEventWaiter::bytesWaiting() const { return link_->consumed_.load() < lastArrived_; }

// Looks at what changed since the last look. `revents` is what the wait's
// poll() said of the descriptor; it stands in for a look of its own when the
// descriptor was waited on for input, which is the case on every received byte.
std::uint32_t PosixEventWaiter::collect(int fd, short revents, bool waitedOnForInput, std::int32_t knownWaiting) {
    std::uint32_t events = 0;
    if (hungUp_) {
        pollfd probe{fd, POLLIN, 0};
        revents = ::poll(&probe, 1, 0) > 0 ? probe.revents : 0;
    }
    const bool hungUp = (revents & (POLLHUP | POLLERR)) != 0;
    if (hungUp != hungUp_) link_->hungUp_.store(hungUp);
    if (hungUp && !hungUp_) events |= EV_ERR;
    hungUp_ = hungUp;
    if (mask_ & EV_RXCHAR) {
        // Waited on for input and no input: the queue is empty, no need to ask.
        const std::int32_t waiting = knownWaiting >= 0                             ? knownWaiting
                                     : waitedOnForInput && !(revents & POLLIN) ? 0
                                                                               : link_->inQueue();
        const std::uint64_t arrived = link_->consumed_.load() + static_cast<std::uint64_t>(waiting);
        if (arrived > lastArrived_) {
            events |= EV_RXCHAR;
            lastArrived_ = arrived;
            counted_ = waiting;
        }
    }
    if (watchModem_) {
        std::uint32_t now = 0;
        if (link_->readModem(now)) {
            const std::uint32_t changed = now ^ lastModem_;
            if (changed & MS_CTS_ON) events |= EV_CTS;
            if (changed & MS_DSR_ON) events |= EV_DSR;
            if (changed & MS_RING_ON) events |= EV_RING;
            if (changed & MS_RLSD_ON) events |= EV_RLSD;
            lastModem_ = now;
        }
    }
#ifdef TIOCGICOUNT
    // A line error or a break reaches the input queue together with a byte
    // (the damaged one, or the zero byte a break becomes), so while input is
    // waited on, the counters can only have moved when input came.
    const bool countersMayMove = !waitedOnForInput || (revents & POLLIN);
    if (watchCounters_ && countersMayMove) {
        serial_icounter_struct now{};
        if (link_->readCounters(now)) {
            if (now.brk != lastCounters_.brk) events |= EV_BREAK;
            if (now.frame != lastCounters_.frame || now.overrun != lastCounters_.overrun ||
                now.parity != lastCounters_.parity || now.buf_overrun != lastCounters_.buf_overrun)
                events |= EV_ERR;
            lastCounters_ = now;
        }
    }
#endif
    return events & mask_;
}

// Holds a received-characters event back while the reader waits for more and
// they keep coming at the line's pace (burstPause). Until the last missing
// byte the hold looks on a timer, aimed a character early; the last one is
// then watched for and reported the moment it comes. A wake per byte would
// cost more than it gains; a timed look for the last would come a little
// after it. A look that finds nothing new means the line went quiet. A stop,
// a close or a hang-up ends the hold at once; other events are never held.
std::uint32_t PosixEventWaiter::gatherBurst(int fd, std::uint32_t events) {
    if (events != EV_RXCHAR || hungUp_ || counted_ < 0) return events;
    BurstLook look;
    look.wanted = link_->receiveBurst_.load();
    look.seen = counted_;
    look.character = link_->characterTime();
    if (!burstPause(look)) return events;
    if (!arrivalsTried_) {
        arrivalsTried_ = true;
        arrivals_ = ByteArrivals::watch(fd, stop_.pollFd(), link_->cancel_.pollFd());
        // The hold's looks are aimed at a byte's due time.
        sharpenThisThreadsTimers();
    }
    const auto start = SteadyClock::now();
    bool watchingLast = false;
    // The bytes that came may carry a line error: the counters get a look.
    short lineState = POLLIN;
    while (const auto pause = burstPause(look)) {
        const bool lastMissing = look.wanted - look.seen == 1;
        short revents = 0;
        ByteArrivals::Woken woken;
        if (arrivals_ && lastMissing && !watchingLast) {
            // Counted after the old arrivals are spent, so none falls between.
            arrivals_->forget();
            watchingLast = true;
            woken = ByteArrivals::Woken::Arrival;
        } else if (arrivals_ && lastMissing) {
            woken = arrivals_->wait(*pause, revents);
        } else {
            // A character early only on a first look: after one that came
            // early already, the pause is aimed at the next-to-last byte.
            const bool early = arrivals_ && look.seenBefore < 0;
            woken = sleepOnTimer(fd, early ? std::max(*pause - look.character, std::chrono::nanoseconds{0}) : *pause,
                                 revents);
        }
        if (woken == ByteArrivals::Woken::Other) {
            lineState = static_cast<short>(lineState | revents);
            break;
        }
        // After an arrival the rest is reckoned afresh.
        look.seenBefore = woken == ByteArrivals::Woken::Arrival ? -1 : look.seen;
        // As it is now: a purge meanwhile only makes it smaller, which ends the hold.
        look.seen = link_->inQueue();
        look.held = SteadyClock::now() - start;
    }
    if (look.seen == counted_ && lineState == POLLIN) return events;
    return events | collect(fd, lineState, true, look.seen);
}

// A look on a timer, ended early only by a stop, a close or a hang-up: for
// the bytes before the last, and wherever arrivals cannot be watched.
ByteArrivals::Woken PosixEventWaiter::sleepOnTimer(int fd, std::chrono::nanoseconds pause, short& revents) {
    const auto ns = pause.count();
    const timespec span{static_cast<time_t>(ns / 1'000'000'000), static_cast<long>(ns % 1'000'000'000)};
    // Asked for no events, the line still reports a hang-up.
    pollfd fds[3] = {{stop_.pollFd(), POLLIN, 0}, {link_->cancel_.pollFd(), POLLIN, 0}, {fd, 0, 0}};
    const int ready = ::ppoll(fds, 3, &span, nullptr);
    if (ready == 0) return ByteArrivals::Woken::TimedOut;
    if (ready > 0) revents = fds[2].revents;
    return ByteArrivals::Woken::Other;
}

WaitOutcome PosixEventWaiter::wait(std::uint32_t timeoutMs, std::uint32_t& events) {
    events = 0;
    counted_ = -1;
    if (stop_.raised()) return WaitOutcome::Stopped;
    PosixLink::Use use(*link_);
    if (!use) return WaitOutcome::Stopped;
    const int fd = link_->fd_;
    const auto start = SteadyClock::now();
    bool firstLook = true;
    for (;;) {
        if (stop_.raised() || link_->cancel_.raised()) return WaitOutcome::Stopped;
        const int left = msLeft(start, timeoutMs);

        // A hung-up line keeps POLLHUP ready and waiting bytes keep POLLIN
        // ready, so then the descriptor is sampled instead of waited on. With
        // no events asked for it still wakes us on a hang-up. A sampled
        // descriptor gets its first look at once, so that bytes that came
        // during the hand-over of the last events are not held back a period;
        // one waited on for input says so itself.
        const bool unread = (mask_ & EV_RXCHAR) && bytesWaiting();
        const bool waitedOn = (mask_ & EV_RXCHAR) && !unread && !hungUp_;
        int period = firstLook && !waitedOn ? 0 : left;
        firstLook = false;
        const short wanted = waitedOn ? POLLIN : 0;
        if (unread) period = std::min(period, kSamplePeriodMs);
        if (hungUp_) period = std::min(period, kHungUpRecheckMs);
        if (watchModem_
#ifdef TIOCGICOUNT
            || (watchCounters_ && !waitedOn)
#endif
        )
            period = std::min(period, kSamplePeriodMs);
        pollfd fds[3] = {{stop_.pollFd(), POLLIN, 0}, {link_->cancel_.pollFd(), POLLIN, 0}, {fd, wanted, 0}};
        const nfds_t count = hungUp_ ? 2 : 3;
        if (::poll(fds, count, period) < 0) {
            if (errno != EINTR) return WaitOutcome::Failed;
            fds[2].revents = 0;
        }
        if (stop_.raised() || link_->cancel_.raised()) return WaitOutcome::Stopped;
        events = collect(fd, fds[2].revents, waitedOn);
        if (events != 0) {
            events = gatherBurst(fd, events);
            return WaitOutcome::Events;
        }
        if (msLeft(start, timeoutMs) == 0) return WaitOutcome::TimedOut;
    }
}

}  // namespace

std::shared_ptr<SerialLink> SerialLink::open(const std::string& name, OpenError& error) {
    error = {};
    // A relative name such as ttyUSB0 is also looked up in /dev, the way
    // Windows looks up COM10 and above in its device namespace.
    int fd = ::open(name.c_str(), O_RDWR | O_NOCTTY | O_NONBLOCK | O_CLOEXEC);
    int err = errno;
    if (fd < 0 && err == ENOENT && !name.empty() && name.front() != '/') {
        fd = ::open(("/dev/" + name).c_str(), O_RDWR | O_NOCTTY | O_NONBLOCK | O_CLOEXEC);
        if (fd < 0 && errno != ENOENT) err = errno;
    }
    if (fd < 0) {
        error = openErrorFor(err, name);
        return nullptr;
    }
    auto fail = [&](int why) {
        ::close(fd);
        error = openErrorFor(why, name);
        return nullptr;
    };
    termios t{};
    if (!::isatty(fd) || ::tcgetattr(fd, &t) != 0) return fail(ENOTTY);
    // TIOCEXCL keeps other users out but not root; the lock holds against
    // everyone who asks for it, including a second copy of this program.
    if (::flock(fd, LOCK_EX | LOCK_NB) != 0) return fail(EBUSY);
    ::ioctl(fd, TIOCEXCL);
    makeRaw(t);
    if (::tcsetattr(fd, TCSANOW, &t) != 0) {
        const int why = errno;
        ::ioctl(fd, TIOCNXCL);
        return fail(why);
    }
    return std::make_shared<PosixLink>(fd);
}

}  // namespace vurn::serialio
