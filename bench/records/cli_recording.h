#pragma once
// Real runs of the command line against the simulator, kept with their
// timing: what each port's `--progress json` said, and when, so that a
// benchmark can play a whole site's stations back at their real pace.
#include <string>
#include <vector>

#include <nlohmann/json.hpp>

namespace bench {

struct TimedEvent {
    double at = 0;  // seconds from the run's start
    nlohmann::json event;
};
using PortRun = std::vector<TimedEvent>;

// Runs flashvurn480-cli --yes --progress json on `ports` simulated modules
// at once; each port's events in order. Writes them to `saveTo` as JSON
// lines {"at": seconds, "event": {...}}. Empty when the run failed.
std::vector<PortRun> recordCliRuns(int ports, const std::string& saveTo);
// The runs of such a file again; empty when it holds none.
std::vector<PortRun> loadCliRuns(const std::string& path);

}  // namespace bench
