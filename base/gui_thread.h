#pragma once
// The hand-over to the GUI thread: a thread that must not touch the windows
// hands an action to the GUI thread and waits until it has run. The Qt wizard
// implements GuiThread with its event loop; tests and the command-line front end
// use GuiQueueThread (a thread that runs a queue).
#include <functional>

namespace vurn {

class GuiThread {
public:
    virtual ~GuiThread() = default;
    // True on the GUI thread itself.
    virtual bool isGuiThread() const = 0;
    // Queues `action` to run on the GUI thread, after everything queued before.
    virtual void post(std::function<void()> action) = 0;
};

// Runs `action` on the GUI thread and waits until it has run. Called on the GUI
// thread it runs the action at once.
void runOnGuiThread(GuiThread& gui, const std::function<void()>& action);

}  // namespace vurn
