#pragma once
// A GUI thread that is a role rather than a thread: whoever holds the token is
// the GUI thread until it gives it back. For a front end without windows (the
// command line), where nothing ties the GUI's work to one particular thread,
// only to one thread at a time. A hand-over then runs the action on the
// caller as soon as the token is free, instead of waking a thread of its own
// and sleeping until that thread is done: per data line that saves the
// system about six thread switches.
//
// What the hand-over promises stays: actions run one at a time, a thread's
// actions in the order of its calls, and the caller goes on only after its
// action has run.
#include <atomic>
#include <condition_variable>
#include <functional>
#include <mutex>
#include <thread>

#include "gui_thread.h"

namespace vurn {

class GuiToken : public GuiThread {
public:
    GuiToken() = default;
    GuiToken(const GuiToken&) = delete;
    GuiToken& operator=(const GuiToken&) = delete;

    // True while the calling thread holds the token.
    bool isGuiThread() const override;
    // Runs `action` on the caller once it holds the token; there is no queue
    // to leave it in. A failing action is reported, as a queue would.
    void post(std::function<void()> action) override;
    GuiToken* token() override { return this; }

    // Blocks until the caller holds the token, true, or until `giveUp` says
    // so, false. `giveUp` is asked under the token's lock whenever a waiter
    // wakes, so it must only read a flag. A holder taking it again nests.
    bool take(const std::function<bool()>& giveUp);
    // Gives back one take.
    void give();
    // Makes every waiter ask its `giveUp` again; for whoever has just set a
    // flag one of them reads.
    void wakeWaiters();

private:
    mutable std::mutex mutex_;
    std::condition_variable freed_;
    std::atomic<std::thread::id> holder_{};
    int depth_ = 0;
    int waiting_ = 0;
};

}  // namespace vurn
