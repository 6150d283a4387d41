#include "results_log.h"

#include <cerrno>
#include <cstring>

namespace vurn {
namespace {

std::string withErrno(const std::string& what) {
    return what + (errno != 0 ? std::string(": ") + std::strerror(errno) : "");
}

}  // namespace

bool ResultsLog::open(const std::string& path, std::string& error) {
    errno = 0;
    out_.open(path, std::ios::out | std::ios::app | std::ios::binary);
    if (!out_) {
        error = withErrno("cannot open the results file " + path);
        return false;
    }
    path_ = path;
    return true;
}

bool ResultsLog::append(const ModuleRecord& record, std::string& error) {
    std::lock_guard<std::mutex> guard(lock_);
    // After a failed write part of a line may be in the file: a line end of
    // its own keeps the next record apart from it.
    const std::string line = (lastFailed_ ? "\n" : "") + recordJson(record) + "\n";
    if (!out_.is_open()) return true;
    // A stream that failed once stays failed; each record gets its own try,
    // so a full disk that frees up loses only the records written meanwhile.
    out_.clear();
    errno = 0;
    out_.write(line.data(), static_cast<std::streamsize>(line.size()));
    out_.flush();
    lastFailed_ = !out_;
    if (out_) return true;
    error = withErrno("cannot write the record of " + record.port + " to the results file " + path_);
    return false;
}

}  // namespace vurn
