/*
 * Drives a SerialLink opened on the slave of a PtyPair, with the test playing the device on the
 * master, and checks mainly its event waiters. A waiter reports events within its mask, times out
 * or is stopped. Waiting and reading are separate: bytes that a wait reported stay queued until
 * read takes them, and the tests rely on that to tell new arrivals from old ones. Closing the link
 * ends waits and transfers alike.
 */
#include "comm_events.h"
#include "pty_pair.h"
#include "serial_link.h"

#include <gtest/gtest.h>

#include <chrono>
#include <future>
#include <thread>

#include <sys/resource.h>

namespace vurn::serialio {
namespace {

using namespace std::chrono_literals;
using test::PtyPair;

class SerialLinkTest : public ::testing::Test {
protected:
    // A fatal failure here makes GoogleTest skip the test body, so the tests can use link without
    // checking it for null.
    void SetUp() override {
        OpenError error;
        link = SerialLink::open(pty.path(), error);
        ASSERT_TRUE(link) << error.message;
    }

    // Declared before link, so on destruction the fixture drops its link first and the master
    // closes after it.
    PtyPair pty;
    std::shared_ptr<SerialLink> link;
};

TEST_F(SerialLinkTest, AStopBeforeTheFirstWaitWinsOverWaitingBytes) {
    auto waiter = link->eventWaiter(EV_RXCHAR);
    pty.send("abc");
    // Gives the bytes time to reach the slave, so that the wait has both a stop and an event to
    // choose from.
    std::this_thread::sleep_for(50ms);
    waiter->stop();
    std::uint32_t events = 0xFFFF;
    EXPECT_EQ(waiter->wait(60000, events), WaitOutcome::Stopped);
    // It stays stopped.
    EXPECT_EQ(waiter->wait(60000, events), WaitOutcome::Stopped);
}

TEST_F(SerialLinkTest, EachArrivalIsOneEventAndSilenceTimesOut) {
    auto waiter = link->eventWaiter(EV_RXCHAR | EV_ERR);
    std::uint32_t events = 0;
    EXPECT_EQ(waiter->wait(100, events), WaitOutcome::TimedOut);
    pty.send("a");
    ASSERT_EQ(waiter->wait(30000, events), WaitOutcome::Events);
    EXPECT_EQ(events, EV_RXCHAR);
    // Nobody read it; that alone is no new event.
    EXPECT_EQ(waiter->wait(100, events), WaitOutcome::TimedOut);
    // A byte that joins the unread one is.
    pty.send("b");
    ASSERT_EQ(waiter->wait(30000, events), WaitOutcome::Events);
    EXPECT_EQ(events, EV_RXCHAR);
    char buf[4];
    // Four bytes are asked for and the two queued ones are returned: a partial read gives its
    // count, not -1. Emptying the queue is no event either, as the next wait shows.
    EXPECT_EQ(link->read(buf, 4, 1000), 2);
    EXPECT_EQ(waiter->wait(100, events), WaitOutcome::TimedOut);
    pty.send("c");
    ASSERT_EQ(waiter->wait(30000, events), WaitOutcome::Events);
    EXPECT_EQ(events, EV_RXCHAR);
}

// The reader waits for four bytes: they are gathered into one event while they
// keep coming, and what came is reported once the line goes quiet.
TEST_F(SerialLinkTest, AReplysBytesAreGatheredUntilTheLineGoesQuiet) {
    ASSERT_TRUE(link->setLine(LineField::BaudRate, 9600));  // a character: 1.04 ms
    link->setReceiveBurst(4);
    auto waiter = link->eventWaiter(EV_RXCHAR | EV_ERR);
    std::uint32_t events = 0;
    char buf[8];

    pty.send("ab");
    ASSERT_EQ(waiter->wait(30000, events), WaitOutcome::Events);
    EXPECT_EQ(events, EV_RXCHAR);
    // Two bytes are fewer than the burst of four, so this event comes from the line going quiet,
    // not from a full burst.
    EXPECT_EQ(waiter->countedInQueue(), 2);
    ASSERT_EQ(link->read(buf, 2, 1000), 2);

    pty.send("wxyz");
    ASSERT_EQ(waiter->wait(30000, events), WaitOutcome::Events);
    EXPECT_EQ(waiter->countedInQueue(), 4);
    ASSERT_EQ(link->read(buf, 4, 1000), 4);

    // Trickled a little faster than the line's pace, five replies of four
    // bytes. A stalled sender may split one; one per byte would be a fault.
    auto sending = std::async(std::launch::async, [&] {
        for (int i = 0; i < 20; ++i) {
            pty.send(std::string(1, static_cast<char>('a' + i)));
            // Half a millisecond is shorter than the 1.04 ms of a character, so a group stays
            // together. The 30 ms after i = 3, 7, 11, 15 and 19 is the silence that ends each
            // reply.
            std::this_thread::sleep_for(i % 4 == 3 ? 30ms : 500us);
        }
    });
    int eventCount = 0, bytes = 0, whole = 0;
    // Reading exactly the counted bytes leaves later arrivals for the next event. Undisturbed,
    // this makes five events of four bytes; the checks below ask only for one whole reply and
    // fewer than 20 events, so a loaded machine still passes.
    while (bytes < 20 && waiter->wait(30000, events) == WaitOutcome::Events) {
        const std::int32_t counted = waiter->countedInQueue();
        ++eventCount;
        if (counted == 4) ++whole;
        bytes += link->read(buf, counted, 1000);
    }
    sending.get();
    EXPECT_EQ(bytes, 20);
    EXPECT_GE(whole, 1) << eventCount << " events";
    EXPECT_LT(eventCount, 20);
}

TEST_F(SerialLinkTest, EventsOutsideTheMaskAreNotReported) {
    auto waiter = link->eventWaiter(EV_CTS | EV_TXEMPTY);
    pty.send("data");
    pty.hangUp();
    std::uint32_t events = 0;
    // Neither the data nor the hang-up is in the mask, so the wait must run its full 300 ms
    // instead of returning early with no event set.
    EXPECT_EQ(waiter->wait(300, events), WaitOutcome::TimedOut);
    EXPECT_EQ(events, 0u);
}

TEST_F(SerialLinkTest, CloseWakesAWaitAndATransferOnOtherThreads) {
    auto waiter = link->eventWaiter(EV_RXCHAR);
    auto waiting = std::async(std::launch::async, [&] {
        std::uint32_t events = 0;
        return waiter->wait(60000, events);
    });
    auto reading = std::async(std::launch::async, [&] {
        char buf[4];
        return link->read(buf, 4, 60000);
    });
    std::this_thread::sleep_for(100ms);
    link->close();
    // Both calls were given 60 s, so being ready within 30 s can only be the work of close, not of
    // their own time-outs.
    ASSERT_EQ(waiting.wait_for(30s), std::future_status::ready);
    ASSERT_EQ(reading.wait_for(30s), std::future_status::ready);
    EXPECT_EQ(waiting.get(), WaitOutcome::Stopped);
    EXPECT_EQ(reading.get(), -1);
    EXPECT_TRUE(link->isClosed());
    char byte = 0;
    // The closed link object can still be called: a write fails with -1 and the queue counts as
    // empty.
    EXPECT_EQ(link->write(&byte, 1, 1000), -1);
    EXPECT_EQ(link->clearErrors().inQueue, 0);
    link->purgeInput();  // harmless after close
}

// CPU time of the calling thread.
std::chrono::microseconds threadCpuTime() {
    // Adds user and system time, since a loop around poll spends much of its time in the kernel.
    // RUSAGE_THREAD leaves out other threads, so the wait to be measured must run on the calling
    // one.
    rusage usage{};
    ::getrusage(RUSAGE_THREAD, &usage);
    return std::chrono::seconds(usage.ru_utime.tv_sec + usage.ru_stime.tv_sec) +
           std::chrono::microseconds(usage.ru_utime.tv_usec + usage.ru_stime.tv_usec);
}

TEST_F(SerialLinkTest, WaitingBesideUnreadBytesDoesNotSpin) {
    pty.send("unread");
    std::this_thread::sleep_for(50ms);
    // Nothing reads the six bytes, so the descriptor stays readable for every mask, the condition
    // under which a plain poll would return at once.
    for (const std::uint32_t mask : {0u, EV_ERR, EV_RXCHAR, EV_CTS | EV_BREAK}) {
        auto waiter = link->eventWaiter(mask);
        std::uint32_t events = 0;
        if (mask & EV_RXCHAR) {
            // A new waiter reports bytes that were already queued once; that event has to be used
            // up before the silent wait is timed.
            ASSERT_EQ(waiter->wait(1000, events), WaitOutcome::Events);
        }
        const auto before = threadCpuTime();
        EXPECT_EQ(waiter->wait(500, events), WaitOutcome::TimedOut) << mask;
        // A busy loop would burn about the whole half second.
        EXPECT_LT(threadCpuTime() - before, 250ms) << "mask " << mask;
    }
}

TEST_F(SerialLinkTest, PauseEndsEarlyOnStop) {
    auto waiter = link->eventWaiter(0);
    // The pause would last 60 s, so ending within the 30 s below shows that stop cut it short.
    auto pausing = std::async(std::launch::async, [&] { waiter->pause(60000); });
    std::this_thread::sleep_for(50ms);
    waiter->stop();
    EXPECT_EQ(pausing.wait_for(30s), std::future_status::ready);
}

}  // namespace
}  // namespace vurn::serialio
