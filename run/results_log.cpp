#include "results_log.h"

namespace vurn {

bool ResultsLog::open(const std::string& path, std::string& error, const std::string& what) {
    name_ = what + " " + path;
    std::string why;
    if (!file_.open(path, why)) {
        error = "cannot open " + name_ + ": " + why;
        return false;
    }
    return true;
}

bool ResultsLog::append(const ModuleRecord& record, std::string& error) {
    std::lock_guard<std::mutex> guard(lock_);
    if (!file_.isOpen()) return true;
    // After a failed write part of a line may be in the file: a line end of
    // its own keeps the next record apart from it. Each record gets its own
    // try, so a full disk that frees up loses only the records meanwhile.
    const std::string line = (lastFailed_ ? "\n" : "") + recordJson(record) + "\n";
    std::string why;
    lastFailed_ = !file_.append(line, why);
    if (!lastFailed_) return true;
    error = "cannot write the record of " + record.port + " to " + name_ + ": " + why;
    return false;
}

}  // namespace vurn
