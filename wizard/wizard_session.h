#pragma once
// What a wizard program runs behind its window, whatever the toolkit: the
// start package, the site's records, the bridge to the window, the module's
// run (port, ISP stage, engine) and the window's control of it, created in
// that order once the window exists, and shut down together. Every run
// leaves its record in the site's records file. A program is then a window,
// a session and an event loop.
#include <atomic>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "package.h"
#include "start_package.h"

namespace vurn {

class Clock;
class CommPort;
class GuiThread;
class ModuleRun;
class RunControl;
class EngineControl;
class SiteRecords;
class WindowBridge;
class WizardWindow;

class WizardSession {
public:
    // `gui` is the thread the window lives on; the session is created and
    // destroyed there. Loads the package the command line `args` names,
    // which becomes the program's firmware; check start().usable before
    // going on.
    WizardSession(GuiThread& gui, WizardWindow& window, Clock& clock, const std::vector<std::string>& args,
                  const StartMessages& messages);
    // Call shutDown first while a run may still hand over to the window.
    ~WizardSession();
    WizardSession(const WizardSession&) = delete;
    WizardSession& operator=(const WizardSession&) = delete;

    const StartPackage& start() const { return package_.start(); }
    CommPort& port();
    RunControl& control();

    // Ends whatever still runs and waits for the worker to leave, serving
    // the GUI thread through `serveOnce` meanwhile (a worker waiting for a
    // hand-over would otherwise wait for ever); then frees the engine and
    // closes the port. A window that closed through closeRequested has ended
    // its run already, so this takes at most a poll.
    void shutDown(const std::function<void()>& serveOnce);

private:
    // As a run ends (its worker's thread, or the GUI thread for a start that
    // failed): the record made, kept, and its id or the failure to keep it
    // told in the log and the status text.
    void keepRecord();
    void keepAndTell();

    ProgramPackage package_;
    std::unique_ptr<SiteRecords> records_;
    std::unique_ptr<WindowBridge> bridge_;
    std::unique_ptr<ModuleRun> run_;
    std::unique_ptr<EngineControl> control_;
    // Runs started whose record is not kept yet; shutDown waits for them.
    std::atomic<int> recordsDue_{0};
};

}  // namespace vurn
