#pragma once
// A GUI thread without a window system: one thread that runs posted actions in
// order. The command-line front end and the tests use it where the wizard has
// its Qt event loop.
#include "gui_thread.h"
#include "wake_signal.h"

#include <atomic>
#include <deque>
#include <functional>
#include <mutex>
#include <thread>

namespace vurn {

class GuiQueueThread : public GuiThread {
public:
    GuiQueueThread();
    // Runs what is still queued, then ends the thread. Nothing may be posted
    // once destruction has begun.
    ~GuiQueueThread() override;
    GuiQueueThread(const GuiQueueThread&) = delete;
    GuiQueueThread& operator=(const GuiQueueThread&) = delete;

    bool isGuiThread() const override;
    void post(std::function<void()> action) override;

    // Waits until everything posted before this call has run. On the queue's
    // own thread it returns at once.
    void drain();

private:
    void loop();

    std::mutex mutex_;
    // Every hand-over wakes this thread, so it sleeps on a bare word: a
    // condition variable's mutex comes back contended and costs each wake a
    // second system call.
    WakeSignal wake_;
    std::deque<std::function<void()>> queue_;
    bool stopping_ = false;
    std::atomic<std::thread::id> id_{};
    std::thread thread_;  // last: starts once everything above exists
};

}  // namespace vurn
