#include "results_log.h"

namespace vurn {

bool ResultsLog::open(const std::string& path, std::string& error, const std::string& what,
                      const std::vector<std::string>& notThese) {
    return file_.open(path, OutputMode::Append, error, {notThese, what});
}

bool ResultsLog::append(const ModuleRecord& record, std::string& error) {
    std::lock_guard<std::mutex> guard(lock_);
    if (!file_.isOpen()) return true;
    // After a failed write part of a line may be in the file: a line end of
    // its own keeps the next record apart from it. Each record gets its own
    // try, so a full disk that frees up loses only the records meanwhile.
    const std::string line = (lastFailed_ ? "\n" : "") + recordJson(record) + "\n";
    std::string why;
    lastFailed_ = !file_.write(line, why) || !file_.sync(why);
    if (!lastFailed_) return true;
    error = "cannot write the record of " + record.port + ": " + why;
    return false;
}

}  // namespace vurn
