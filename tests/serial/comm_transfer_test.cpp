/*
 * Moves bytes through an open TComm64 and checks what Read and Write return, the failure count and
 * whether the port stays open. SetUp opens the port on a pty pair, and the pty object then plays
 * the device. Failed transfers raise FailCount, a success resets it, and the fourth failure in a
 * row closes the port. CommTimeout is in milliseconds: short where the time-out is the expected
 * end, 60000 where something else must end the wait.
 */
#include "async64.h"
#include "gui_queue_thread.h"
#include "pty_pair.h"

#include <gtest/gtest.h>

#include <chrono>
#include <future>
#include <thread>

namespace vurn {
namespace {

using namespace std::chrono_literals;
using test::PtyPair;

class CommTransfer : public ::testing::Test {
protected:
    void SetUp() override {
        comm.setDeviceName(pty.path());
        comm.setBaudRate(cbr57600);
        // A fatal failure in SetUp makes gtest skip the test body, so no test runs on a port that
        // did not open.
        ASSERT_TRUE(comm.Open()) << comm.lastOpenError();
    }

    GuiQueueThread gui;
    PtyPair pty;
    TComm64 comm{gui};
};

TEST_F(CommTransfer, WriteReachesTheOtherEndUnchanged) {
    // Every byte value, CR and LF included, must pass untranslated.
    std::string all;
    for (int b = 0; b < 256; ++b) all.push_back(static_cast<char>(b));
    ASSERT_EQ(comm.Write(all.data(), static_cast<std::int32_t>(all.size())), 256);
    EXPECT_EQ(pty.receive(all.size()), all);
}

TEST_F(CommTransfer, ReadGetsWhatTheOtherEndSent) {
    // The length is given because the third byte is zero, where a string built from the bare
    // literal would end.
    const std::string frame("\xEE\xEE\x00\x12\x34\r\n\x03", 8);
    pty.send(frame);
    char buf[8] = {};
    ASSERT_EQ(comm.Read(buf, 8), 8);
    EXPECT_EQ(std::string(buf, 8), frame);
    EXPECT_EQ(comm.FailCount(), 0);
}

TEST_F(CommTransfer, CountsBelowOneAreRefusedWithoutCountingAFailure) {
    char buf[4];
    const std::int32_t counts[] = {0, -1, -100};
    for (const std::int32_t count : counts) {
        EXPECT_EQ(comm.Read(buf, count), -1) << count;
        // Write has a code of its own for a bad count, -2. A Write that fails during the transfer
        // gives -1, like Read.
        EXPECT_EQ(comm.Write(buf, count), -2) << count;
    }
    EXPECT_EQ(comm.FailCount(), 0);
    EXPECT_TRUE(comm.IsOpen());
}

TEST_F(CommTransfer, ReadWithNothingComingFailsAfterTheTimeOut) {
    CommTimeout = 200;
    char buf[4];
    const auto start = std::chrono::steady_clock::now();
    EXPECT_EQ(comm.Read(buf, 4), -1);
    // Only a lower bound, 10 ms under the time-out, so a late wake-up on a busy machine cannot
    // fail the test.
    EXPECT_GE(std::chrono::steady_clock::now() - start, 190ms);
    EXPECT_EQ(comm.FailCount(), 1);
    EXPECT_TRUE(comm.IsOpen());
}

TEST_F(CommTransfer, ReadEndsEarlyWhenTheLineFallsSilent) {
    CommTimeout = 60000;
    pty.send("abc");
    char buf[10];
    // Ends after the 250 ms gap with what came, not after the long time-out.
    auto read = std::async(std::launch::async, [&] { return comm.Read(buf, 10); });
    // The limit is half the time-out, so a read that ignored the silence is reported here. The
    // future's destructor would still wait for that read to return.
    ASSERT_EQ(read.wait_for(30s), std::future_status::ready);
    ASSERT_EQ(read.get(), 3);
    EXPECT_EQ(std::string(buf, 3), "abc");
}

TEST_F(CommTransfer, ReadCollectsBytesThatComeInPieces) {
    CommTimeout = 60000;
    std::thread device([&] {
        for (const char* piece : {"ab", "cd", "ef"}) {
            // The 30 ms pauses stay well below the 250 ms silence that ends a read, so the three
            // pieces must arrive as one block of six.
            std::this_thread::sleep_for(30ms);
            pty.send(piece);
        }
    });
    char buf[6];
    EXPECT_EQ(comm.Read(buf, 6), 6);
    device.join();
    EXPECT_EQ(std::string(buf, 6), "abcdef");
}

TEST_F(CommTransfer, ThreeFailuresThenASuccessKeepThePort) {
    CommTimeout = 50;
    char byte;
    for (int i = 1; i <= 3; ++i) {
        EXPECT_EQ(comm.Read(&byte, 1), -1);
        EXPECT_EQ(comm.FailCount(), i);
    }
    EXPECT_TRUE(comm.IsOpen());
    EXPECT_EQ(comm.Write("w", 1), 1);
    EXPECT_EQ(comm.FailCount(), 0);
    // The count starts again: three more failures still keep it open.
    for (int i = 0; i < 3; ++i) EXPECT_EQ(comm.Read(&byte, 1), -1);
    EXPECT_TRUE(comm.IsOpen());
}

TEST_F(CommTransfer, FourFailuresInARowCloseThePort) {
    CommTimeout = 50;
    char byte;
    for (int i = 0; i < 4; ++i) EXPECT_EQ(comm.Read(&byte, 1), -1);
    EXPECT_FALSE(comm.IsOpen());
    // Writing on goes on failing, and the port is free for another user.
    EXPECT_EQ(comm.Write("w", 1), -1);
    EXPECT_EQ(comm.Read(&byte, 1), -1);
    // Opening is exclusive, so this succeeds only if the fourth failure really released the device
    // and did not just change what IsOpen reports.
    TComm64 other(gui);
    other.setDeviceName(pty.path());
    EXPECT_TRUE(other.Open()) << other.lastOpenError();
}

TEST_F(CommTransfer, WriteThatCannotDrainFailsAfterTheTimeOut) {
    CommTimeout = 300;
    // Nobody reads the other end, so the pty's buffer fills up.
    const std::string big(1 << 20, 'x');
    // Part of the data fits into the buffer, yet the result is -1: an unfinished Write reports a
    // failure, not a partial count.
    EXPECT_EQ(comm.Write(big.data(), static_cast<std::int32_t>(big.size())), -1);
    EXPECT_EQ(comm.FailCount(), 1);
}

TEST_F(CommTransfer, OtherEndHangingUpEndsAPendingRead) {
    CommTimeout = 60000;
    char buf[8];
    auto read = std::async(std::launch::async, [&] { return comm.Read(buf, 8); });
    // Gives the other thread time to block in Read before the line goes dead.
    std::this_thread::sleep_for(100ms);
    pty.hangUp();
    ASSERT_EQ(read.wait_for(30s), std::future_status::ready) << "read still waits on a dead line";
    EXPECT_EQ(read.get(), -1);
    EXPECT_EQ(comm.Write("x", 1), -1);
    // The pending read and the write after it count one each, still below the four that close the
    // port.
    EXPECT_EQ(comm.FailCount(), 2);
}

TEST_F(CommTransfer, CloseEndsAReadWaitingOnAnotherThread) {
    CommTimeout = 60000;
    char buf[8];
    auto read = std::async(std::launch::async, [&] { return comm.Read(buf, 8); });
    std::this_thread::sleep_for(100ms);
    // Called while the read is pending with up to 60 s to go, so Close has to wake the reader
    // rather than wait for it.
    comm.Close();
    ASSERT_EQ(read.wait_for(30s), std::future_status::ready) << "Close left a reader blocked";
    EXPECT_EQ(read.get(), -1);
}

TEST_F(CommTransfer, TransfersOnAClosedPortFailAndCount) {
    comm.Close();
    char byte = 0;
    EXPECT_EQ(comm.Write(&byte, 1), -1);
    EXPECT_EQ(comm.Read(&byte, 1), -1);
    EXPECT_EQ(comm.FailCount(), 2);
}

TEST_F(CommTransfer, ManyFramesThereAndBack) {
    CommTimeout = 60000;
    std::string echoed;
    std::thread device([&] {
        // Echo everything back, as a device answering each frame would.
        const std::string got = pty.receive(4000, 30000);
        pty.send(got);
    });
    std::thread worker([&] {
        // 1000 frames of 4 bytes make up the 4000 that the device collects before it echoes
        // anything. A failed ASSERT_EQ leaves only this thread's function.
        for (int i = 0; i < 1000; ++i) ASSERT_EQ(comm.Write("ping", 4), 4);
    });
    worker.join();
    device.join();
    std::string buf(4000, '\0');
    std::int32_t total = 0;
    while (total < 4000) {
        // A read can return less than asked for when the line pauses, so each round asks for the
        // remainder and stores it behind what is already there.
        const std::int32_t n = comm.Read(buf.data() + total, 4000 - total);
        ASSERT_GT(n, 0);
        total += n;
    }
    EXPECT_EQ(buf.substr(0, 8), "pingping");
    EXPECT_EQ(comm.FailCount(), 0);
}

}  // namespace
}  // namespace vurn
