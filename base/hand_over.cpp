#include "hand_over.h"

#include "gui_token.h"
#include "wake_signal.h"

#include <atomic>
#include <exception>
#include <thread>

namespace vurn {

struct HandOver::Request {
    enum class State { Waiting, Running, Done, Withdrawn };

    explicit Request(std::function<void()> a) : action(std::move(a)) {}

    // Runs on the GUI thread. A withdrawn request is skipped: its waiter has
    // already gone and what the action refers to may no longer exist.
    // `wakeWaiter` is false when the waiter is the caller itself.
    void execute(bool wakeWaiter = true) {
        {
            std::lock_guard lock(mutex);
            if (state != State::Waiting) return;
            state = State::Running;
            runner = std::this_thread::get_id();
        }
        std::exception_ptr failure;
        try {
            action();
        } catch (...) {
            failure = std::current_exception();
        }
        {
            std::lock_guard lock(mutex);
            error = failure;
            state = State::Done;
            runner = {};
        }
        // Raised after the lock is let go, or the woken waiter would only
        // block on it again. The posted action holds its own reference, so
        // the request outlives this call.
        if (wakeWaiter) finished.raise();
    }

    std::function<void()> action;
    std::mutex mutex;
    // One waiter, the caller of run; a bare word to sleep on, since a
    // condition variable's mutex comes back contended and costs every
    // hand-over another system call.
    WakeSignal finished;
    State state = State::Waiting;
    // Set with state Withdrawn; read without the lock by a caller waiting
    // for the GUI token, which asks it under the token's own lock.
    std::atomic<bool> withdrawn{false};
    std::thread::id runner;
    std::exception_ptr error;
};

bool HandOver::run(std::function<void()> action) {
    if (gui_.isGuiThread()) {
        {
            std::lock_guard lock(mutex_);
            if (shut_) return false;
        }
        action();
        return true;
    }
    auto request = std::make_shared<Request>(std::move(action));
    {
        std::lock_guard lock(mutex_);
        if (shut_) return false;
        current_ = request;
    }
    if (GuiToken* token = gui_.token()) {
        // The caller becomes the GUI thread for the action's length.
        if (token->take([&request] { return request->withdrawn.load(); })) {
            request->execute(false);
            token->give();
        }
    } else {
        gui_.post([request] { request->execute(); });
    }

    bool ran = false;
    std::exception_ptr error;
    for (;;) {
        {
            std::lock_guard lock(request->mutex);
            if (request->state == Request::State::Done || request->state == Request::State::Withdrawn) {
                ran = request->state == Request::State::Done;
                error = request->error;
                break;
            }
        }
        request->finished.waitFor(std::chrono::hours(1));
    }
    {
        std::lock_guard guard(mutex_);
        if (current_ == request) current_.reset();
    }
    if (error) std::rethrow_exception(error);
    return ran;
}

void HandOver::shutDown() {
    {
        std::lock_guard lock(mutex_);
        shut_ = true;
        if (!current_) return;
        std::lock_guard requestLock(current_->mutex);
        if (current_->state != Request::State::Waiting) return;
        current_->state = Request::State::Withdrawn;
        current_->withdrawn.store(true);
        current_->finished.raise();
    }
    // Outside our locks: a waiter asks its flag under the token's lock.
    if (GuiToken* token = gui_.token()) token->wakeWaiters();
}

bool HandOver::runningOnThisThread() const {
    std::lock_guard lock(mutex_);
    if (!current_) return false;
    std::lock_guard requestLock(current_->mutex);
    return current_->state == Request::State::Running &&
           current_->runner == std::this_thread::get_id();
}

}  // namespace vurn
