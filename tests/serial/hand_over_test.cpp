#include "gui_blocker.h"
#include "gui_queue_thread.h"
#include "hand_over.h"

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <future>
#include <stdexcept>
#include <thread>
#include <vector>

namespace vurn {
namespace {

using namespace std::chrono_literals;
using test::GuiBlocker;

TEST(GuiQueueThread, RunsActionsOnItsThreadInOrder) {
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
    gui.post([] { throw 42; });
    bool ran = false;
    runOnGuiThread(gui, [&] { ran = true; });
    const std::string trace = ::testing::internal::GetCapturedStderr();
    EXPECT_TRUE(ran);
    EXPECT_EQ(trace,
              "flashvurn480: an action on the GUI thread failed: boom\n"
              "flashvurn480: an action on the GUI thread failed: a failure of unknown kind\n");
}

TEST(RunOnGuiThread, OnTheGuiThreadItselfRunsAtOnce) {
    GuiQueueThread gui;
    int depth = 0;
    runOnGuiThread(gui, [&] {
        runOnGuiThread(gui, [&] { depth = 2; });  // would deadlock if it queued
        EXPECT_EQ(depth, 2);
        depth = 1;
    });
    EXPECT_EQ(depth, 1);
}

TEST(RunOnGuiThread, AnExceptionReachesTheCaller) {
    GuiQueueThread gui;
    EXPECT_THROW(runOnGuiThread(gui, [] { throw std::runtime_error("refused"); }), std::runtime_error);
}

TEST(HandOver, ShutDownWithdrawsAWaitingHandOverAndRefusesLaterOnes) {
    GuiQueueThread gui;
    HandOver handOver(gui);
    std::atomic<bool> ran{false};
    std::future<bool> result;
    {
        GuiBlocker blocker(gui);
        result = std::async(std::launch::async, [&] { return handOver.run([&] { ran = true; }); });
        // Whether or not the request is queued yet, shutDown must free it.
        std::this_thread::sleep_for(50ms);
        handOver.shutDown();
        ASSERT_EQ(result.wait_for(30s), std::future_status::ready) << "withdrawn hand-over still waits";
        EXPECT_FALSE(result.get());
    }
    gui.drain();
    EXPECT_FALSE(ran.load()) << "a withdrawn action ran later";
    EXPECT_FALSE(handOver.run([&] { ran = true; }));
    EXPECT_FALSE(ran.load());
}

TEST(HandOver, ShutDownLetsARunningHandOverFinish) {
    GuiQueueThread gui;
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
    EXPECT_EQ(result.wait_for(100ms), std::future_status::timeout);
    leave.set_value();
    EXPECT_TRUE(result.get());
}

TEST(HandOver, KnowsWhenItIsAskedFromInsideItsOwnAction) {
    GuiQueueThread gui;
    HandOver handOver(gui);
    bool inside = false;
    bool elsewhereOnGui = true;
    std::thread worker([&] { handOver.run([&] { inside = handOver.runningOnThisThread(); }); });
    worker.join();
    runOnGuiThread(gui, [&] { elsewhereOnGui = handOver.runningOnThisThread(); });
    EXPECT_TRUE(inside);
    EXPECT_FALSE(elsewhereOnGui);
    EXPECT_FALSE(handOver.runningOnThisThread());
}

}  // namespace
}  // namespace vurn
