#pragma once
// One simulated module on a pseudo-terminal of its own, with its link, its
// report and its flash file: what the simulator's one event loop serves,
// once per module. The loop waits; a line says when it next needs serving
// and is served when its host wrote or that moment came.
#include "pseudo_terminal.h"
#include "sim_options.h"
#include "vurn480_module.h"

#include <cstdint>
#include <fstream>
#include <memory>
#include <string>

namespace vurn {

// The monotonic clock in nanoseconds, the time every line is served on.
std::int64_t fineNowNs();

class ModuleLine {
public:
    // Opens the report, the pseudo-terminal and the link; nullptr and a
    // message when one of them fails. `name` heads the line's messages
    // ("" when the simulator serves one module).
    static std::unique_ptr<ModuleLine> open(const ModuleOptions& options, std::string name, std::string& error);
    // Removes the link if it still points at this line.
    ~ModuleLine();
    ModuleLine(const ModuleLine&) = delete;
    ModuleLine& operator=(const ModuleLine&) = delete;

    const std::string& slavePath() const { return pty_->slavePath(); }
    PseudoTerminal& terminal() { return *pty_; }
    // Still serving: neither hung up by a fault nor broken.
    bool live() const { return live_; }
    // The pseudo-terminal failed (said on stderr).
    bool broken() const { return broken_; }
    // When the line must be served even if its host writes nothing: a byte
    // is due out, a received message complete, an erase over, output waits
    // for room, or the stale-exclusive check is due. Known since the line
    // was last served.
    std::int64_t wakeNs() const { return wakeNs_; }
    // Takes the host's bytes when `readable`, then hands the line what the
    // module has due by now.
    void serve(bool readable);
    // The ISP stage is over and nothing is left to send.
    bool ispOver() const;
    // Writes the flash file if one was asked for; false (said on stderr)
    // when it cannot be written.
    bool writeFlash();

private:
    ModuleLine(const ModuleOptions& options, std::string name);
    void say(const std::string& text) const;
    std::int64_t nextWakeNs() const;

    ModuleOptions options_;
    std::string name_;
    std::ofstream report_;
    std::unique_ptr<PseudoTerminal> pty_;
    bool linked_ = false;
    Vurn480Module module_;
    std::int64_t givenNs_;         // the last time handed to the module
    std::int64_t nextCheckNs_;     // the next stale-exclusive check
    std::string pending_;          // due bytes the line has not taken yet
    std::int64_t wakeNs_;
    bool live_ = true;
    bool broken_ = false;
};

}  // namespace vurn
