#pragma once
// Holds the GUI thread inside one action until released, so that hand-overs
// queue up behind it. `whileBlocked` then runs on the GUI thread before the
// action ends.
#include "gui_thread.h"

#include <functional>
#include <future>
#include <memory>
#include <mutex>

namespace vurn::test {

class GuiBlocker {
public:
    explicit GuiBlocker(GuiThread& gui, std::function<void()> whileBlocked = {}) {
        std::promise<void> entered;
        auto inside = entered.get_future();
        // The action owns what it uses: it may outlive this object.
        gui.post([entered = std::make_shared<std::promise<void>>(std::move(entered)),
                  release = release_.get_future().share(), work = std::move(whileBlocked)] {
            entered->set_value();
            release.wait();
            if (work) work();
        });
        inside.wait();
    }
    ~GuiBlocker() { release(); }
    GuiBlocker(const GuiBlocker&) = delete;
    GuiBlocker& operator=(const GuiBlocker&) = delete;

    void release() {
        std::call_once(released_, [this] { release_.set_value(); });
    }

private:
    std::promise<void> release_;
    std::once_flag released_;
};

}  // namespace vurn::test
