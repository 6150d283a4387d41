#pragma once
// --results: one JSON object per module and line, appended and flushed the
// moment a module ends, so a record survives a crash or a pulled plug of the
// PC an instant later. The file is never truncated or rewritten.
#include <fstream>
#include <mutex>
#include <string>

#include "module_record.h"

namespace vurn {

class ResultsLog {
public:
    // Opens `path` for appending (creating it). False with `error` when it
    // cannot be opened; nothing is written then.
    bool open(const std::string& path, std::string& error);
    bool isOpen() const { return out_.is_open(); }
    // Any thread. False with `error` when the line did not reach the file.
    bool append(const ModuleRecord& record, std::string& error);

private:
    std::mutex lock_;
    std::string path_;
    std::ofstream out_;
    bool lastFailed_ = false;
};

}  // namespace vurn
