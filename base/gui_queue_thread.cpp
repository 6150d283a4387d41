/*
 * Runs posted actions one at a time on a single thread: post appends under the mutex and raises
 * the wake signal, while loop takes from the front and runs each action outside the lock, so an
 * action may itself post.
 */
#include "gui_queue_thread.h"

#include "caught_failure.h"

namespace vurn {

GuiQueueThread::GuiQueueThread() : thread_([this] { loop(); }) {}

GuiQueueThread::~GuiQueueThread() {
    {
        std::lock_guard lock(mutex_);
        stopping_ = true;
    }
    wake_.raise();
    thread_.join();
}

bool GuiQueueThread::isGuiThread() const { return std::this_thread::get_id() == id_.load(); }

void GuiQueueThread::post(std::function<void()> action) {
    {
        std::lock_guard lock(mutex_);
        queue_.push_back(std::move(action));
    }
    wake_.raise();
}

// The empty action queues behind all earlier ones, so its end proves they have run.
void GuiQueueThread::drain() { runOnGuiThread(*this, [] {}); }

void GuiQueueThread::loop() {
    id_.store(std::this_thread::get_id());
    for (;;) {
        std::function<void()> action;
        bool taken = false;
        {
            std::lock_guard lock(mutex_);
            if (!queue_.empty()) {
                action = std::move(queue_.front());
                queue_.pop_front();
                taken = true;
            } else if (stopping_) {
                // Reached only with an empty queue, so actions queued before the stop still run.
                return;
            }
        }
        if (!taken) {
            wake_.waitFor(std::chrono::hours(1));
            continue;
        }
        // One failing action must not end the thread the others rely on.
        try {
            action();
        } catch (...) {
            reportCaughtFailure("an action on the GUI thread failed");
        }
    }
}

}  // namespace vurn
