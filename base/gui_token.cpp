#include "gui_token.h"

#include "caught_failure.h"

namespace vurn {

bool GuiToken::isGuiThread() const { return holder_.load() == std::this_thread::get_id(); }

void GuiToken::post(std::function<void()> action) {
    take([] { return false; });
    try {
        action();
    } catch (...) {
        reportCaughtFailure("an action on the GUI thread failed");
    }
    give();
}

bool GuiToken::take(const std::function<bool()>& giveUp) {
    const auto me = std::this_thread::get_id();
    std::unique_lock lock(mutex_);
    if (holder_.load() == me) {
        ++depth_;
        return true;
    }
    ++waiting_;
    for (;;) {
        if (holder_.load() == std::thread::id{}) break;
        if (giveUp()) {
            --waiting_;
            return false;
        }
        freed_.wait(lock);
    }
    --waiting_;
    holder_.store(me);
    depth_ = 1;
    return true;
}

void GuiToken::give() {
    std::unique_lock lock(mutex_);
    if (holder_.load() != std::this_thread::get_id() || --depth_ > 0) return;
    holder_.store(std::thread::id{});
    // Uncontended, the hand-over costs no system call at all. All waiters
    // wake, since the one that would take it may be giving up instead.
    if (waiting_ == 0) return;
    lock.unlock();
    freed_.notify_all();
}

void GuiToken::wakeWaiters() {
    { std::lock_guard lock(mutex_); }
    freed_.notify_all();
}

}  // namespace vurn
