#pragma once
// Where a run's events go (run_events.h): the command line's --progress json,
// the station's live events for the line board.
#include <nlohmann/json.hpp>

namespace vurn {

// Any thread; must not wait long: the run's worker calls it.
class RunEventSink {
public:
    virtual ~RunEventSink() = default;
    virtual void event(const nlohmann::ordered_json& object) = 0;
};

}  // namespace vurn
