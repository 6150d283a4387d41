#pragma once
// The station's watch on a port between two modules. A module answers
// either in its application (the version reply) or, when a run left it
// there, in its bootloader (the boot version reply); nothing else is sent, so
// a watched module is never changed.
#include <atomic>
#include <functional>
#include <string>

namespace vurn {

enum class ModuleAnswer { None, Application, Bootloader, PortMissing };

// Opens `port`, asks once as the application and once as a bootloader,
// listens `listenMs` after each, and closes the port again.
ModuleAnswer askModule(const std::string& port, std::uint32_t listenMs);

struct StationWatch {
    // How the port is asked; askModule on the real line.
    std::function<ModuleAnswer(const std::string& port)> ask;
    // Pause between asks while the port is missing or silent.
    std::function<void()> pause;
    // Told when the watch moves from one wait to the next.
    std::function<void(const std::string& state)> tell;
    // Asks in a row without an answer before the last module counts as gone.
    int silentToGone = 3;
};

// Waits until the module last programmed on `port` has gone (when
// `afterModule`) and the next one answers. False once `stop` is set.
bool waitForNextModule(const std::string& port, bool afterModule, const std::atomic<bool>& stop,
                       const StationWatch& watch);

}  // namespace vurn
