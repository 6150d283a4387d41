/*
 * Runs a real TComm64 on one end of a pseudo-terminal while the test plays the device on the
 * other, and checks how its event thread hands events to the GUI thread. Bytes sent through the
 * pty wake the event thread, which posts a hand-over to the GUI thread, where the handler runs.
 * Much of the file is about Close meeting that path at awkward moments: with a hand-over queued,
 * from another thread, or from inside a handler. Since three threads can take part, results travel
 * through atomics, promises or a mutex.
 */
#include "async64.h"
#include "gui_blocker.h"
#include "gui_queue_thread.h"
#include "pty_pair.h"
#include "receiver.h"

#include <gtest/gtest.h>

#include <chrono>
#include <condition_variable>
#include <future>
#include <mutex>
#include <thread>
#include <vector>

namespace vurn {
namespace {

using namespace std::chrono_literals;
using test::GuiBlocker;
using test::PtyPair;
using test::Receiver;

// A GUI thread that tells how many actions were handed to it.
class CountingGui : public GuiThread {
public:
    bool isGuiThread() const override { return queue_.isGuiThread(); }
    // Queues first and counts after, so once a count is seen its action is already in the queue.
    // The action may even have run by then.
    void post(std::function<void()> action) override {
        queue_.post(std::move(action));
        std::lock_guard lock(mutex_);
        ++posts_;
        posted_.notify_all();
    }
    int posts() {
        std::lock_guard lock(mutex_);
        return posts_;
    }
    // The count is the total since construction, so callers note posts() beforehand and wait for
    // that plus what they expect. Returns false when the limit passes first.
    bool waitForPosts(int count, std::chrono::milliseconds limit = 10s) {
        std::unique_lock lock(mutex_);
        return posted_.wait_for(lock, limit, [&] { return posts_ >= count; });
    }
    void drain() { queue_.drain(); }

private:
    GuiQueueThread queue_;
    std::mutex mutex_;
    std::condition_variable posted_;
    int posts_ = 0;
};

// Members are destroyed in reverse order, so the port goes before the pty and the GUI thread it
// uses.
class CommEvents : public ::testing::Test {
protected:
    // Names the device but leaves it closed, so a test can set handlers, choose events or send
    // bytes before Open.
    void SetUp() override { comm.setDeviceName(pty.path()); }

    CountingGui gui;
    PtyPair pty;
    TComm64 comm{gui};
};

TEST_F(CommEvents, ReceivedBytesArriveOnTheGuiThreadInOrder) {
    Receiver receiver(comm, gui);
    ASSERT_TRUE(comm.Open()) << comm.lastOpenError();
    std::string sent;
    for (int i = 0; i < 20; ++i) {
        const std::string part = "chunk" + std::to_string(i) + ";";
        pty.send(part);
        sent += part;
        // The gaps let the bytes come in several events. Only the joined text is compared, so how
        // they are grouped does not matter.
        std::this_thread::sleep_for(2ms);
    }
    EXPECT_EQ(receiver.waitFor(sent.size()), sent);
    EXPECT_FALSE(receiver.offGuiThread());
    comm.Close();
}

TEST_F(CommEvents, CountIsTheNumberOfBytesWaitingAndUnreadBytesRaiseNoStorm) {
    std::mutex mutex;
    std::vector<std::int32_t> counts;
    // The handler runs on the GUI thread while the test polls the vector, hence the mutex and the
    // copy made by seen().
    comm.setOnRxCharSignal([&](CommPort&, std::int32_t count) {
        std::lock_guard lock(mutex);
        counts.push_back(count);  // deliberately leaves the bytes unread
    });
    ASSERT_TRUE(comm.Open());
    const auto seen = [&] {
        std::lock_guard lock(mutex);
        return counts;
    };
    pty.send("abc");
    for (int i = 0; i < 500 && seen().empty(); ++i) std::this_thread::sleep_for(10ms);
    std::this_thread::sleep_for(200ms);  // room for a wrongly repeated event
    ASSERT_EQ(seen(), std::vector<std::int32_t>{3});
    pty.send("de");
    for (int i = 0; i < 500 && seen().size() < 2; ++i) std::this_thread::sleep_for(10ms);
    // The second count is 5, not 2: it covers the three bytes left unread as well as the two new
    // ones.
    EXPECT_EQ(seen(), (std::vector<std::int32_t>{3, 5}));
    char buf[5];
    EXPECT_EQ(comm.Read(buf, 5), 5);
    EXPECT_EQ(std::string(buf, 5), "abcde");
}

TEST_F(CommEvents, BytesWaitingBeforeOpenAreReportedAtOnce) {
    Receiver receiver(comm, gui);
    // Nothing is sent after Open, so an event thread that waited only for new arrivals would never
    // report these bytes.
    pty.send("early");
    ASSERT_TRUE(comm.Open());
    EXPECT_EQ(receiver.waitFor(5), "early");
}

TEST_F(CommEvents, NoTrafficForLongerThanTheTimeOutKeepsTheThreadListening) {
    Receiver receiver(comm, gui);
    ASSERT_TRUE(comm.Open());
    CommTimeout = 100;
    // More than four time-outs go by in silence before the byte string is sent.
    std::this_thread::sleep_for(450ms);
    pty.send("late");
    EXPECT_EQ(receiver.waitFor(4), "late");
}

TEST_F(CommEvents, EmptyMonitorEventsSetsNoMaskAndCallsNoHandler) {
    Receiver receiver(comm, gui);
    std::atomic<int> others{0};
    comm.setOnErrorSignal([&](CommPort&, std::int32_t) { ++others; });
    comm.setOnBreakSignal([&](CommPort&) { ++others; });
    comm.setMonitorEvents({});
    ASSERT_TRUE(comm.Open());
    EXPECT_EQ(comm.activeCommMask(), 0u);
    pty.send("quiet");
    std::this_thread::sleep_for(300ms);
    // Lets queued actions run first, so a late hand-over would show in the counts below.
    gui.drain();
    EXPECT_EQ(gui.posts(), 0) << "the event thread handed something over";
    EXPECT_EQ(receiver.events(), 0);
    char buf[5];
    // The bytes are still there because no event led a handler to read them; reading and writing
    // work without events.
    EXPECT_EQ(comm.Read(buf, 5), 5);
    EXPECT_EQ(comm.Write("ok", 2), 2);
    pty.hangUp();
    std::this_thread::sleep_for(200ms);
    gui.drain();
    EXPECT_EQ(others.load(), 0);
    comm.Close();
    EXPECT_FALSE(comm.IsOpen());
}

TEST_F(CommEvents, OtherEndHangingUpIsReportedAsAnError) {
    std::promise<std::int32_t> errors;
    std::atomic<int> calls{0};
    comm.setOnErrorSignal([&](CommPort&, std::int32_t e) {
        // Only the first call sets the promise, as a second set_value would throw. The counter
        // goes on, to catch repeated events.
        if (calls++ == 0) errors.set_value(e);
    });
    ASSERT_TRUE(comm.Open());
    pty.hangUp();
    auto reported = errors.get_future();
    ASSERT_EQ(reported.wait_for(10s), std::future_status::ready);
    EXPECT_NE(reported.get() & serialio::CE_HANGUP, 0);
    std::this_thread::sleep_for(300ms);
    EXPECT_EQ(calls.load(), 1) << "a dead line must not raise an endless stream of events";
}

TEST_F(CommEvents, AThrowingHandlerLosesOnlyItsOwnEvent) {
    std::atomic<int> calls{0};
    std::promise<void> second;
    comm.setOnRxCharSignal([&](CommPort& port, std::int32_t count) {
        std::string buf(static_cast<std::size_t>(count), '\0');
        port.Read(buf.data(), count);
        if (++calls == 1) throw std::runtime_error("handler failed");
        second.set_value();
    });
    ASSERT_TRUE(comm.Open());
    pty.send("1");
    // Waits for the first call before sending more. Otherwise both bytes could come in one event,
    // and the second call would never happen.
    for (int i = 0; i < 500 && calls == 0; ++i) std::this_thread::sleep_for(10ms);
    pty.send("2");
    EXPECT_EQ(second.get_future().wait_for(10s), std::future_status::ready);
}

TEST_F(CommEvents, CloseOnTheGuiThreadWithAHandOverQueuedBehindIt) {
    Receiver receiver(comm, gui);
    ASSERT_TRUE(comm.Open());
    const int before = gui.posts();
    std::promise<void> closed;
    {
        GuiBlocker blocker(gui, [&] {
            comm.Close();
            closed.set_value();
        });
        pty.send("late");
        // Two posts are expected after the noted count: the blocker's own action and the event
        // thread's hand-over. Only then is the blocker released, so Close runs with the hand-over
        // waiting behind it.
        ASSERT_TRUE(gui.waitForPosts(before + 2)) << "the event thread never handed over";
        blocker.release();
        ASSERT_EQ(closed.get_future().wait_for(30s), std::future_status::ready) << "Close deadlocked";
    }
    // Gives the queued hand-over its turn; zero events then shows that it ran without calling the
    // handler.
    gui.drain();
    EXPECT_EQ(receiver.events(), 0) << "a withdrawn hand-over still ran";
    EXPECT_FALSE(comm.IsOpen());
}

TEST_F(CommEvents, CloseOnAWorkerWhileTheGuiThreadIsBusyAndAHandOverWaits) {
    Receiver receiver(comm, gui);
    ASSERT_TRUE(comm.Open());
    const int before = gui.posts();
    GuiBlocker blocker(gui);
    pty.send("late");
    ASSERT_TRUE(gui.waitForPosts(before + 1));
    auto closing = std::async(std::launch::async, [&] { comm.Close(); });
    // The GUI thread stays busy until Close has returned: Close must not need it.
    EXPECT_EQ(closing.wait_for(30s), std::future_status::ready) << "Close waited for the GUI thread";
    // Reached even if the check above failed, so a Close that does need the GUI thread can finish
    // and the wait below ends.
    blocker.release();
    closing.wait();
    gui.drain();
    EXPECT_EQ(receiver.events(), 0);
}

TEST_F(CommEvents, CloseBeforeBytesArriveRaisesNoEvent) {
    Receiver receiver(comm, gui);
    ASSERT_TRUE(comm.Open());
    comm.Close();
    pty.send("after");
    std::this_thread::sleep_for(200ms);
    gui.drain();
    EXPECT_EQ(receiver.events(), 0);
}

TEST_F(CommEvents, CloseFromInsideTheHandlerReturnsAndFreesThePort) {
    CommTimeout = 50;
    std::promise<bool> closedInside;
    comm.setOnRxCharSignal([&](CommPort& port, std::int32_t count) {
        std::string buf(static_cast<std::size_t>(count), '\0');
        port.Read(buf.data(), count);
        // Four reads that find nothing: the fourth closes the port from
        // inside this very hand-over.
        char byte;
        // The first Read took the waiting byte, so these find nothing and each runs into the short
        // time-out set above.
        for (int i = 0; i < 4; ++i) port.Read(&byte, 1);
        closedInside.set_value(!port.IsOpen());
    });
    ASSERT_TRUE(comm.Open());
    pty.send("x");
    auto result = closedInside.get_future();
    ASSERT_EQ(result.wait_for(30s), std::future_status::ready) << "Close inside the hand-over hung";
    EXPECT_TRUE(result.get());
    // Opening the same device from a second object, while the first still exists, shows that the
    // port was really given up and not just marked closed.
    TComm64 other(gui);
    other.setDeviceName(pty.path());
    EXPECT_TRUE(other.Open()) << other.lastOpenError();
}

TEST_F(CommEvents, ReopenInsideTheHandlerIsNotDisturbedByTheOldThread) {
    // The old event thread ends only after this handler returns; its final
    // purge must not reach the port opened meanwhile (same descriptor number).
    std::atomic<int> calls{0};
    std::promise<std::string> second;
    comm.setOnRxCharSignal([&](CommPort& port, std::int32_t count) {
        std::string buf(static_cast<std::size_t>(count), '\0');
        const std::int32_t n = port.Read(buf.data(), count);
        if (++calls == 1) {
            port.Close();
            ASSERT_TRUE(port.Open());
            // Sent from inside the handler, while the old event thread has yet to end. If its
            // purge took these bytes, no second call would come and the wait below would run out.
            pty.send("kept");
        } else {
            // A negative result from Read becomes an empty string instead of a huge length.
            second.set_value(buf.substr(0, static_cast<std::size_t>(std::max(n, 0))));
        }
    });
    ASSERT_TRUE(comm.Open());
    pty.send("first");
    auto kept = second.get_future();
    ASSERT_EQ(kept.wait_for(10s), std::future_status::ready) << "bytes sent after the reopen were lost";
    EXPECT_EQ(kept.get(), "kept");
}

TEST_F(CommEvents, RepeatedOpenAndCloseUnderTrafficNeverHangs) {
    Receiver receiver(comm, gui);
    std::atomic<bool> sending{true};
    std::thread device([&] {
        while (sending) {
            pty.send("z");
            std::this_thread::sleep_for(1ms);
        }
    });
    for (int i = 0; i < 50; ++i) {
        ASSERT_TRUE(comm.Open()) << i << ": " << comm.lastOpenError();
        // Odd rounds stay open for a few bytes, even rounds close straight away, so Close meets
        // the event thread at different stages.
        if (i % 2) std::this_thread::sleep_for(5ms);
        comm.Close();
    }
    // Must come before join, since the sending loop ends only on this flag.
    sending = false;
    device.join();
    EXPECT_FALSE(comm.IsOpen());
}

TEST_F(CommEvents, BytesLeftUnreadAtCloseAreDiscarded) {
    // With no events set, no handler can read the bytes, so they are still waiting when Close
    // comes.
    comm.setMonitorEvents({});
    ASSERT_TRUE(comm.Open());
    pty.send("stale");
    std::this_thread::sleep_for(100ms);
    comm.Close();
    ASSERT_TRUE(comm.Open());
    pty.send("new");
    char buf[8];
    CommTimeout = 5000;
    // Asks for more than the three bytes sent, so leftovers from before the Close would show up in
    // front of them.
    const std::int32_t n = comm.Read(buf, 8);
    ASSERT_GT(n, 0);
    EXPECT_EQ(std::string(buf, static_cast<std::size_t>(n)), "new");
}

}  // namespace
}  // namespace vurn
