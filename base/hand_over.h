#pragma once
// A hand-over from some thread to the GUI thread: the caller blocks until the
// GUI thread has run the action. Its owner can call it off (shutDown) so that a
// thread waiting for the hand-over never deadlocks with the GUI thread waiting
// for that thread to end.
#include "gui_thread.h"

#include <functional>
#include <memory>
#include <mutex>

namespace vurn {

class HandOver {
public:
    explicit HandOver(GuiThread& gui) : gui_(gui) {}
    HandOver(const HandOver&) = delete;
    HandOver& operator=(const HandOver&) = delete;

    // Runs `action` on the GUI thread and waits for it. Returns false without
    // running it when the hand-over was withdrawn by shutDown, before or while
    // it waited its turn. An exception thrown by the action is rethrown here.
    bool run(std::function<void()> action);

    // Withdraws a hand-over that has not begun yet and refuses every later one.
    // One that is already running on the GUI thread is left to finish.
    void shutDown();

    // True when called from inside the action of the hand-over running now.
    bool runningOnThisThread() const;

private:
    struct Request;

    GuiThread& gui_;
    mutable std::mutex mutex_;
    bool shut_ = false;
    std::shared_ptr<Request> current_;
};

}  // namespace vurn
