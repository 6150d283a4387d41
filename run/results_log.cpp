#include "results_log.h"

#include <fstream>

namespace vurn {

namespace {

// A last line without its end: a write cut off by a crash or a power cut,
// of this program or another.
bool endsInsideALine(const std::string& path) {
    std::ifstream in(path, std::ios::binary | std::ios::ate);
    if (!in || in.tellg() <= 0) return false;
    in.seekg(-1, std::ios::end);
    return in.get() != '\n';
}

}  // namespace

bool ResultsLog::open(const std::string& path, std::string& error, const std::string& what,
                      const std::vector<std::string>& notThese) {
    if (!file_.open(path, OutputMode::Append, error, {notThese, what})) return false;
    // Appended to a cut line, the next record would be cut off with it: it
    // would never parse, nor reach the records service.
    insideALine_ = endsInsideALine(path);
    return true;
}

bool ResultsLog::append(const ModuleRecord& record, std::string& error) {
    std::lock_guard<std::mutex> guard(lock_);
    if (!file_.isOpen()) return true;
    // After a failed write part of a line may be in the file: a line end of
    // its own keeps the next record apart from it. Each record gets its own
    // try, so a full disk that frees up loses only the records meanwhile.
    const std::string line = (insideALine_ ? "\n" : "") + recordJson(record) + "\n";
    std::string why;
    insideALine_ = !file_.write(line, why) || !file_.sync(why);
    if (!insideALine_) return true;
    error = "cannot write the record of " + record.port + ": " + why;
    return false;
}

}  // namespace vurn
