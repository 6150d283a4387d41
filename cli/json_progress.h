#pragma once
// --progress json: a run told to a program (a line controller, another front
// end) as one JSON object a line on standard output, the run's events
// (run_events.h) each naming its event and its port; the last of a module's
// run is its record, the very one the results file gets. Schema: docs/cli.md.
#include <mutex>
#include <ostream>

#include "module_record.h"
#include "run_events.h"

namespace vurn {

// Writes each object whole and flushed, under a lock: the lines of several
// ports never interleave.
class JsonProgress : public RunEventSink {
public:
    explicit JsonProgress(std::ostream& out) : out_(out) {}
    void event(const nlohmann::ordered_json& object) override;
    // {"event":"result", then the record's own fields}.
    void result(const ModuleRecord& record);

private:
    void writeLine(const std::string& line);

    std::mutex lock_;
    std::ostream& out_;
};

}  // namespace vurn
