#pragma once
// The hand-over to the GUI thread: a thread that must not touch the windows
// hands an action to the GUI thread and waits until it has run. The Qt wizard
// implements GuiThread with its event loop, tests and the ISP tool use
// GuiQueueThread (a thread that runs a queue), and the command line GuiToken
// (the caller itself, while it holds the token).
#include <functional>

namespace vurn {

class GuiToken;

class GuiThread {
public:
    virtual ~GuiThread() = default;
    // True on the GUI thread itself.
    virtual bool isGuiThread() const = 0;
    // Queues `action` to run on the GUI thread, after everything queued before.
    virtual void post(std::function<void()> action) = 0;
    // Non-null when the GUI thread is a role the caller takes in turn
    // (gui_token.h) rather than a thread of its own.
    virtual GuiToken* token() { return nullptr; }
};

// Runs `action` on the GUI thread and waits until it has run. Called on the GUI
// thread it runs the action at once.
void runOnGuiThread(GuiThread& gui, const std::function<void()>& action);

}  // namespace vurn
