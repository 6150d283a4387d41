/*
 * Both entry points end in writeLine: a record first becomes a result event, and event adds the
 * newline.
 */
#include "json_progress.h"

namespace vurn {

void JsonProgress::writeLine(const std::string& line) {
    std::lock_guard<std::mutex> guard(lock_);
    out_ << line << std::flush;
}

void JsonProgress::event(const nlohmann::ordered_json& object) { writeLine(jsonLine(object) + "\n"); }

void JsonProgress::result(const ModuleRecord& record) { event(resultEvent(record)); }

}  // namespace vurn
