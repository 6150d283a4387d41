// How long a received frame takes from the wire to OnRxCharSignal on the GUI
// thread, and how fast frames can be written, over a pseudo-terminal pair.
// The protocol polls every 2 ms while programming, so the hand-over should
// stay well below that.
#include "async64.h"
#include "gui_queue_thread.h"

#include <algorithm>
#include <chrono>
#include <condition_variable>
#include <cstdio>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include <fcntl.h>
#include <poll.h>
#include <pty.h>
#include <unistd.h>

using Clock = std::chrono::steady_clock;

int main(int argc, char** argv) {
    // At least one round, since the percentiles below need a value; an argument that is not a
    // number becomes 1.
    const int rounds = argc > 1 ? std::max(1, std::atoi(argv[1])) : 500;
    int master = -1, slave = -1;
    char name[256] = {};
    if (::openpty(&master, &slave, name, nullptr, nullptr) != 0) {
        std::perror("openpty");
        return 1;
    }
    ::close(slave);

    vurn::GuiQueueThread gui;
    vurn::TComm64 comm(gui);
    comm.setDeviceName(name);
    comm.setBaudRate(vurn::cbr57600);

    // Guards `received` and `lastArrival`, which the callback writes and the main loop reads.
    std::mutex mutex;
    std::condition_variable arrived;
    std::size_t received = 0;
    Clock::time_point lastArrival;
    // Takes what the port reports and adds it to a running total, so a frame may arrive in several
    // pieces. A count of zero or less reads nothing.
    comm.setOnRxCharSignal([&](vurn::CommPort& port, std::int32_t count) {
        std::string buf(static_cast<std::size_t>(std::max(count, 0)), '\0');
        const std::int32_t n = count > 0 ? port.Read(buf.data(), count) : 0;
        std::lock_guard lock(mutex);
        if (n > 0) received += static_cast<std::size_t>(n);
        // Stamped after the Read, so the latency includes fetching the bytes.
        lastArrival = Clock::now();
        arrived.notify_all();
    });
    if (!comm.Open()) {
        std::fprintf(stderr, "%s\n", comm.lastOpenError().c_str());
        return 1;
    }

    // The length is given because the frame holds a zero byte: without it the string would end
    // after two bytes.
    const std::string frame("\xEE\xEE\x00\x12\x34\x56\x78\x9A", 8);
    std::vector<double> latencies;
    for (int i = 0; i < rounds; ++i) {
        std::unique_lock lock(mutex);
        // The total is never reset: after two frames it is 16, and the third is complete at 24.
        // The lock is held from here until wait_for releases it, so the callback cannot change the
        // total in between.
        const std::size_t target = received + frame.size();
        const auto sent = Clock::now();
        if (::write(master, frame.data(), frame.size()) != static_cast<ssize_t>(frame.size())) return 1;
        if (!arrived.wait_for(lock, std::chrono::seconds(10), [&] { return received >= target; })) {
            std::fprintf(stderr, "frame %d never arrived\n", i);
            return 1;
        }
        latencies.push_back(std::chrono::duration<double, std::micro>(lastArrival - sent).count());
    }
    std::sort(latencies.begin(), latencies.end());
    // The index is rounded down: for 500 frames, 0.95 × 499 gives element 474 of the sorted list.
    const auto at = [&](double q) { return latencies[static_cast<std::size_t>(q * (latencies.size() - 1))]; };
    std::printf("wire to OnRxCharSignal, %d frames of %zu bytes: median %.0f us, 95%% %.0f us, max %.0f us\n",
                rounds, frame.size(), at(0.5), at(0.95), latencies.back());

    // Write throughput with the other end draining as fast as it can.
    std::thread drain([&] {
        char buf[4096];
        std::size_t total = 0;
        // Ends after the expected bytes, 32000 for 500 rounds, or after one second without data,
        // so that the join cannot hang on lost bytes.
        while (total < static_cast<std::size_t>(rounds) * 64) {
            pollfd p{master, POLLIN, 0};
            if (::poll(&p, 1, 1000) <= 0) break;
            const ssize_t n = ::read(master, buf, sizeof buf);
            if (n > 0) total += static_cast<std::size_t>(n);
        }
    });
    const std::string block(64, 'w');
    const auto start = Clock::now();
    // The drain thread must already be running, or the terminal's limited buffer could fill up.
    for (int i = 0; i < rounds; ++i) comm.Write(block.data(), static_cast<std::int32_t>(block.size()));
    // Read before the join, so the drain's last reads or its timeout do not count as writing time.
    const double ms = std::chrono::duration<double, std::milli>(Clock::now() - start).count();
    drain.join();
    std::printf("Write of %d frames of 64 bytes: %.1f ms, %.1f us per frame\n", rounds, ms, ms * 1000 / rounds);
    comm.Close();
    ::close(master);
    return 0;
}
