// Linux: an edge-triggered epoll reports the descriptor each time the line
// discipline wakes its readers, that is at every arrival, whatever is still
// waiting unread.
#include "byte_arrivals.h"

#include <algorithm>
#include <cerrno>
#include <cstdint>
#include <ctime>

#include <poll.h>
#include <sys/epoll.h>
#include <unistd.h>

namespace vurn::serialio {
namespace {

class EpollArrivals : public ByteArrivals {
public:
    explicit EpollArrivals(int epollFd, int fd) : epoll_(epollFd), fd_(fd) {}
    ~EpollArrivals() override { ::close(epoll_); }
    EpollArrivals(const EpollArrivals&) = delete;
    EpollArrivals& operator=(const EpollArrivals&) = delete;

    void forget() override {
        epoll_event ready[3];
        for (;;) {
            const int n = ::epoll_wait(epoll_, ready, 3, 0);
            if (n <= 0) return;
            // A raised wake descriptor stays ready (it ends the next wait),
            // so it would be reported here forever.
            for (int i = 0; i < n; ++i)
                if (ready[i].data.fd != fd_) return;
        }
    }

    Woken wait(std::chrono::nanoseconds span, short& revents) override {
        revents = 0;
        const auto ns = std::max<std::int64_t>(span.count(), 0);
        const timespec timeout{static_cast<time_t>(ns / 1'000'000'000), static_cast<long>(ns % 1'000'000'000)};
        epoll_event ready[3];
        int n = -1;
        if (!msOnly_) {
            n = ::epoll_pwait2(epoll_, ready, 3, &timeout, nullptr);
            if (n < 0 && errno == ENOSYS) msOnly_ = true;
        }
        // Kernels before 5.11 time in whole milliseconds, rounded up: the
        // arrivals still wake at once, only a quiet line is seen later.
        if (msOnly_) n = ::epoll_wait(epoll_, ready, 3, static_cast<int>(std::min<std::int64_t>((ns + 999'999) / 1'000'000, 1 << 30)));
        if (n < 0) return errno == EINTR ? Woken::Arrival : Woken::Other;
        if (n == 0) return Woken::TimedOut;
        bool arrival = false;
        for (int i = 0; i < n; ++i) {
            if (ready[i].data.fd != fd_) return Woken::Other;
            const std::uint32_t got = ready[i].events;
            if (got & (EPOLLHUP | EPOLLERR)) {
                revents = static_cast<short>(((got & EPOLLHUP) ? POLLHUP : 0) | ((got & EPOLLERR) ? POLLERR : 0) |
                                             ((got & EPOLLIN) ? POLLIN : 0));
                return Woken::Other;
            }
            if (got & EPOLLIN) arrival = true;
        }
        return arrival ? Woken::Arrival : Woken::TimedOut;
    }

private:
    const int epoll_;
    const int fd_;
    bool msOnly_ = false;
};

bool add(int epollFd, int fd, std::uint32_t events) {
    epoll_event wanted{};
    wanted.events = events;
    wanted.data.fd = fd;
    return ::epoll_ctl(epollFd, EPOLL_CTL_ADD, fd, &wanted) == 0;
}

}  // namespace

std::unique_ptr<ByteArrivals> ByteArrivals::watch(int fd, int wakeFd1, int wakeFd2) {
    const int epollFd = ::epoll_create1(EPOLL_CLOEXEC);
    if (epollFd < 0) return nullptr;
    if (!add(epollFd, fd, EPOLLIN | EPOLLET) || !add(epollFd, wakeFd1, EPOLLIN) || !add(epollFd, wakeFd2, EPOLLIN)) {
        ::close(epollFd);
        return nullptr;
    }
    return std::make_unique<EpollArrivals>(epollFd, fd);
}

}  // namespace vurn::serialio
