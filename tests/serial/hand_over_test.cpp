/*
 * Checks how work is handed to the GUI thread through post, runOnGuiThread and HandOver.
 * GuiQueueThread runs actions on a thread of its own, while GuiToken makes the calling thread the
 * GUI thread for as long as its action runs. The typed tests put both through the same cases:
 * nesting, exceptions, order and shutDown, which withdraws a hand-over that has not begun but lets
 * a running one finish. Promises and futures fix the order between the threads, and waits limited
 * to 30 s report a deadlock.
 */
#include "gui_blocker.h"
#include "gui_queue_thread.h"
#include "gui_token.h"
#include "hand_over.h"

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <future>
#include <memory>
#include <mutex>
#include <stdexcept>
#include <thread>
#include <vector>

namespace vurn {
namespace {

using namespace std::chrono_literals;
using test::GuiBlocker;

TEST(GuiQueueThread, RunsActionsOnItsThreadInOrder) {
    // Needs no lock: the actions write it on the GUI thread, and the test reads it only after
    // runOnGuiThread has returned or the queue is gone.
    std::vector<int> order;
    std::thread::id ranOn;
    {
        GuiQueueThread gui;
        EXPECT_FALSE(gui.isGuiThread());
        for (int i = 0; i < 100; ++i) gui.post([&order, i] { order.push_back(i); });
        runOnGuiThread(gui, [&] {
            ranOn = std::this_thread::get_id();
            EXPECT_TRUE(gui.isGuiThread());
        });
        EXPECT_EQ(order.size(), 100u);  // runOnGuiThread returned after its turn came
    }
    EXPECT_NE(ranOn, std::this_thread::get_id());
    for (int i = 0; i < 100; ++i) ASSERT_EQ(order[static_cast<std::size_t>(i)], i);
}

TEST(GuiQueueThread, DestructionRunsWhatIsStillQueued) {
    std::atomic<int> ran{0};
    {
        GuiQueueThread gui;
        // Must let go before gui's destructor waits for the queue. Being declared after gui also
        // ensures this, since locals are destroyed in reverse order.
        GuiBlocker blocker(gui);
        for (int i = 0; i < 10; ++i) gui.post([&] { ++ran; });
        blocker.release();
    }
    EXPECT_EQ(ran.load(), 10);
}

TEST(GuiQueueThread, AThrowingActionDoesNotStopTheQueueAndLeavesATrace) {
    GuiQueueThread gui;
    ::testing::internal::CaptureStderr();
    gui.post([] { throw std::runtime_error("boom"); });
    // An int is no std::exception and has no what(), so the trace falls back to fixed words.
    gui.post([] { throw 42; });
    bool ran = false;
    // Takes its turn behind both failing actions, so their traces are complete when the capture
    // ends.
    runOnGuiThread(gui, [&] { ran = true; });
    const std::string trace = ::testing::internal::GetCapturedStderr();
    EXPECT_TRUE(ran);
    EXPECT_EQ(trace,
              "flashvurn480: an action on the GUI thread failed: boom\n"
              "flashvurn480: an action on the GUI thread failed: a failure of unknown kind\n");
}

// Both kinds of GUI thread keep the hand-over's promises: the GUI thread of a
// queue, and the GUI token the caller takes in turn.
template <typename Gui>
class AnyGuiThread : public ::testing::Test {};
using GuiKinds = ::testing::Types<GuiQueueThread, GuiToken>;
TYPED_TEST_SUITE(AnyGuiThread, GuiKinds);

// Occupies the GUI thread from a thread of its own until released, so that
// hand-overs wait behind it, whichever kind it is.
class GuiHolder {
public:
    // runOnGuiThread blocks its caller until the action ends, so it is called on holder_. The
    // constructor returns once the action has begun. With a GuiToken, holder_ itself is the GUI
    // thread during that time.
    explicit GuiHolder(GuiThread& gui) {
        // Shared with the thread, because set_value may still be finishing there when the
        // constructor wakes up and returns.
        auto entered = std::make_shared<std::promise<void>>();
        auto inside = entered->get_future();
        holder_ = std::thread([&gui, entered, release = release_.get_future()] {
            runOnGuiThread(gui, [&] {
                entered->set_value();
                release.wait();
            });
        });
        inside.wait();
    }
    ~GuiHolder() { release(); }
    GuiHolder(const GuiHolder&) = delete;
    GuiHolder& operator=(const GuiHolder&) = delete;

    void release() {
        // A test may release early and the destructor calls again, but a second set_value would
        // throw. After the join the GUI thread is no longer held.
        std::call_once(released_, [this] {
            release_.set_value();
            holder_.join();
        });
    }

private:
    std::promise<void> release_;
    std::once_flag released_;
    std::thread holder_;
};

TYPED_TEST(AnyGuiThread, OnTheGuiThreadItselfRunsAtOnce) {
    TypeParam gui;
    int depth = 0;
    runOnGuiThread(gui, [&] {
        runOnGuiThread(gui, [&] { depth = 2; });  // would deadlock if it queued or waited its turn
        // The inner action must be complete here, not merely queued. The outer one then sets 1,
        // the value left after both.
        EXPECT_EQ(depth, 2);
        depth = 1;
    });
    EXPECT_EQ(depth, 1);
}

TYPED_TEST(AnyGuiThread, AnExceptionReachesTheCaller) {
    TypeParam gui;
    EXPECT_THROW(runOnGuiThread(gui, [] { throw std::runtime_error("refused"); }), std::runtime_error);
    bool ran = false;
    runOnGuiThread(gui, [&] { ran = true; });  // and the GUI thread is free again
    EXPECT_TRUE(ran);
}

TYPED_TEST(AnyGuiThread, ActionsNeverOverlapAndEachThreadKeepsItsOrder) {
    TypeParam gui;
    constexpr int kThreads = 3, kEach = 300;
    int inside = 0;  // touched only by actions: a data race if two overlap
    bool overlapped = false;
    std::vector<std::vector<int>> seen(kThreads);
    std::vector<std::thread> threads;
    for (int t = 0; t < kThreads; ++t) {
        threads.emplace_back([&, t] {
            for (int i = 0; i < kEach; ++i) {
                runOnGuiThread(gui, [&] {
                    if (++inside != 1) overlapped = true;
                    EXPECT_TRUE(gui.isGuiThread());
                    // Invites another thread to run between ++inside and --inside, so that missing
                    // exclusion is more likely to show.
                    std::this_thread::yield();
                    // Each thread has its own list, because only the order within a thread is
                    // promised; how the threads interleave is open.
                    seen[static_cast<std::size_t>(t)].push_back(i);
                    --inside;
                });
            }
        });
    }
    for (auto& thread : threads) thread.join();
    EXPECT_FALSE(overlapped);
    for (const auto& one : seen) {
        ASSERT_EQ(one.size(), static_cast<std::size_t>(kEach));
        for (int i = 0; i < kEach; ++i) ASSERT_EQ(one[static_cast<std::size_t>(i)], i);
    }
}

TYPED_TEST(AnyGuiThread, ShutDownWithdrawsAWaitingHandOverAndRefusesLaterOnes) {
    TypeParam gui;
    HandOver handOver(gui);
    std::atomic<bool> ran{false};
    // Declared outside the holder's block: if an assertion below ends the test, the holder lets go
    // first, and the future's destructor can then wait for a run that is able to finish.
    std::future<bool> result;
    {
        GuiHolder holder(gui);
        result = std::async(std::launch::async, [&] { return handOver.run([&] { ran = true; }); });
        // Whether or not the request is waiting yet, shutDown must free it.
        std::this_thread::sleep_for(50ms);
        handOver.shutDown();
        // The holder still occupies the GUI thread, so the action cannot have had its turn: only
        // shutDown can make run return here.
        ASSERT_EQ(result.wait_for(30s), std::future_status::ready) << "withdrawn hand-over still waits";
        EXPECT_FALSE(result.get());
    }
    // An empty action that takes its turn: a leftover ahead of it would have run by now, so the
    // check on ran does not come too early.
    runOnGuiThread(gui, [] {});
    EXPECT_FALSE(ran.load()) << "a withdrawn action ran later";
    EXPECT_FALSE(handOver.run([&] { ran = true; }));
    EXPECT_FALSE(ran.load());
}

// How a port closes: on the GUI thread, it calls off its event thread's
// hand-over and then waits for that thread to end.
TYPED_TEST(AnyGuiThread, TheGuiThreadCanCallOffAHandOverAndWaitForItsThread) {
    TypeParam gui;
    HandOver handOver(gui);
    std::promise<void> asked;
    std::atomic<bool> ran{false};
    bool refused = false;
    std::thread events;
    auto closing = std::async(std::launch::async, [&] {
        runOnGuiThread(gui, [&] {
            events = std::thread([&] {
                // Set just before run is entered, so it does not prove that the request is
                // waiting. The pause after it makes that likely.
                asked.set_value();
                refused = !handOver.run([&] { ran = true; });
            });
            asked.get_future().wait();
            std::this_thread::sleep_for(20ms);  // let it wait for its turn
            handOver.shutDown();
            // This is the GUI thread, so the join would never return if run still waited for a
            // turn on it.
            events.join();
        });
    });
    ASSERT_EQ(closing.wait_for(30s), std::future_status::ready) << "the GUI thread and the event thread deadlocked";
    closing.get();
    EXPECT_TRUE(refused);
    EXPECT_FALSE(ran.load());
}

TYPED_TEST(AnyGuiThread, ShutDownLetsARunningHandOverFinish) {
    TypeParam gui;
    HandOver handOver(gui);
    std::promise<void> inside;
    std::promise<void> leave;
    auto result = std::async(std::launch::async, [&] {
        return handOver.run([&] {
            inside.set_value();
            leave.get_future().wait();
        });
    });
    inside.get_future().wait();
    handOver.shutDown();
    // The time-out is the wanted result: the action is still inside, so run must not return
    // although shutDown has.
    EXPECT_EQ(result.wait_for(100ms), std::future_status::timeout);
    leave.set_value();
    EXPECT_TRUE(result.get());
}

TYPED_TEST(AnyGuiThread, KnowsWhenItIsAskedFromInsideItsOwnAction) {
    TypeParam gui;
    HandOver handOver(gui);
    // Both flags start with the opposite of the expected value, so an action that never ran cannot
    // pass.
    bool inside = false;
    bool elsewhereOnGui = true;
    std::thread worker([&] { handOver.run([&] { inside = handOver.runningOnThisThread(); }); });
    worker.join();
    // Being on the GUI thread is not enough: the answer is true only inside an action of this
    // HandOver.
    runOnGuiThread(gui, [&] { elsewhereOnGui = handOver.runningOnThisThread(); });
    EXPECT_TRUE(inside);
    EXPECT_FALSE(elsewhereOnGui);
    EXPECT_FALSE(handOver.runningOnThisThread());
}

TEST(GuiToken, TheCallerIsTheGuiThreadOnlyWhileItsActionRuns) {
    GuiToken gui;
    std::thread::id ranOn;
    EXPECT_FALSE(gui.isGuiThread());
    runOnGuiThread(gui, [&] {
        ranOn = std::this_thread::get_id();
        EXPECT_TRUE(gui.isGuiThread());
    });
    EXPECT_EQ(ranOn, std::this_thread::get_id());
    EXPECT_FALSE(gui.isGuiThread());
    bool otherThreadIsGui = true;
    runOnGuiThread(gui, [&] { std::thread([&] { otherThreadIsGui = gui.isGuiThread(); }).join(); });
    EXPECT_FALSE(otherThreadIsGui);
}

TEST(GuiToken, AFailingPostedActionLeavesATraceAndFreesTheToken) {
    GuiToken gui;
    ::testing::internal::CaptureStderr();
    gui.post([] { throw std::runtime_error("boom"); });
    // Read without any wait, because post on a GuiToken runs the action before it returns.
    const std::string trace = ::testing::internal::GetCapturedStderr();
    EXPECT_EQ(trace, "flashvurn480: an action on the GUI thread failed: boom\n");
    bool freed = false;
    // Asked from another thread, since the same thread might enter again even if it still held the
    // token.
    std::thread([&] { runOnGuiThread(gui, [&] { freed = true; }); }).join();
    EXPECT_TRUE(freed);
}

}  // namespace
}  // namespace vurn
