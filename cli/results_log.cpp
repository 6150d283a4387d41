#include "results_log.h"

namespace vurn {

bool ResultsLog::open(const std::string& path, std::string& error, const std::vector<std::string>& notThese) {
    return file_.open(path, OutputMode::Append, error, {notThese, "the results file"});
}

bool ResultsLog::append(const ModuleRecord& record, std::string& error) {
    std::lock_guard<std::mutex> guard(lock_);
    // After a failed write part of a line may be in the file: a line end of
    // its own keeps the next record apart from it.
    const std::string line = (lastFailed_ ? "\n" : "") + recordJson(record) + "\n";
    if (!file_.isOpen()) return true;
    // One write per record: each record gets its own try, so a full disk
    // that frees up loses only the records written meanwhile.
    std::string why;
    lastFailed_ = !file_.write(line, why);
    if (!lastFailed_) return true;
    error = "cannot write the record of " + record.port + ": " + why;
    return false;
}

}  // namespace vurn
