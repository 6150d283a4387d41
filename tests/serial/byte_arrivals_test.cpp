#include "byte_arrivals.h"
#include "pty_pair.h"

#include <gtest/gtest.h>

#include <chrono>
#include <memory>
#include <thread>

#include <fcntl.h>
#include <poll.h>
#include <termios.h>
#include <unistd.h>

namespace vurn::serialio {
namespace {

using namespace std::chrono_literals;
using Woken = ByteArrivals::Woken;

// The line end as the event waiter has it: the slave, raw, with bytes left
// unread; and two wake pipes.
class ByteArrivalsTest : public ::testing::Test {
protected:
    void SetUp() override {
        line = ::open(pty.path().c_str(), O_RDWR | O_NOCTTY | O_NONBLOCK | O_CLOEXEC);
        ASSERT_GE(line, 0);
        termios raw{};
        ASSERT_EQ(::tcgetattr(line, &raw), 0);
        ::cfmakeraw(&raw);
        ASSERT_EQ(::tcsetattr(line, TCSANOW, &raw), 0);
        ASSERT_EQ(::pipe(stopPipe), 0);
        ASSERT_EQ(::pipe(closePipe), 0);
        arrivals = ByteArrivals::watch(line, stopPipe[0], closePipe[0]);
        ASSERT_NE(arrivals, nullptr);
    }
    void TearDown() override {
        arrivals.reset();
        for (int fd : {line, stopPipe[0], stopPipe[1], closePipe[0], closePipe[1]})
            if (fd >= 0) ::close(fd);
    }
    // The bytes are readable a moment before the line discipline wakes its
    // readers; the settling time lets that wake come before forget.
    bool lineReady() {
        pollfd p{line, POLLIN, 0};
        const bool ready = ::poll(&p, 1, 1000) == 1;
        std::this_thread::sleep_for(10ms);
        return ready;
    }

    test::PtyPair pty;
    int line = -1;
    int stopPipe[2] = {-1, -1};
    int closePipe[2] = {-1, -1};
    std::unique_ptr<ByteArrivals> arrivals;
};

TEST_F(ByteArrivalsTest, OnlyBytesThatComeAfterForgetWakeTheWait) {
    pty.send("ab");
    ASSERT_TRUE(lineReady());
    arrivals->forget();
    short revents = -1;
    // poll() would be ready at once: the two bytes are still unread.
    EXPECT_EQ(arrivals->wait(50ms, revents), Woken::TimedOut);
    pty.send("c");
    EXPECT_EQ(arrivals->wait(30s, revents), Woken::Arrival);
    EXPECT_EQ(arrivals->wait(20ms, revents), Woken::TimedOut) << "one arrival woke twice";
    pty.send("d");
    ASSERT_TRUE(lineReady());
    arrivals->forget();
    EXPECT_EQ(arrivals->wait(20ms, revents), Woken::TimedOut) << "forget kept an arrival";
}

TEST_F(ByteArrivalsTest, ARaisedWakePipeEndsEveryWaitAndOutlivesForget) {
    for (int* pipe : {stopPipe, closePipe}) {
        SCOPED_TRACE(pipe == stopPipe ? "stop" : "close");
        ASSERT_EQ(::write(pipe[1], "x", 1), 1);
        pty.send("e");
        ASSERT_TRUE(lineReady());
        arrivals->forget();
        short revents = -1;
        EXPECT_EQ(arrivals->wait(30s, revents), Woken::Other);
        EXPECT_EQ(revents, 0);
        EXPECT_EQ(arrivals->wait(30s, revents), Woken::Other);
        char byte = 0;
        ASSERT_EQ(::read(pipe[0], &byte, 1), 1);
    }
}

TEST_F(ByteArrivalsTest, AHangUpEndsTheWaitAndSaysSo) {
    arrivals->forget();
    pty.hangUp();
    short revents = 0;
    EXPECT_EQ(arrivals->wait(30s, revents), Woken::Other);
    EXPECT_NE(revents & POLLHUP, 0);
}

}  // namespace
}  // namespace vurn::serialio
