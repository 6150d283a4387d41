#pragma once
// --results: one JSON object per module and line, appended and flushed the
// moment a module ends, so a record survives a crash or a pulled plug of the
// PC an instant later. The file is never truncated or rewritten.
#include <mutex>
#include <string>
#include <vector>

#include "module_record.h"
#include "output_file.h"

namespace vurn {

class ResultsLog {
public:
    // Opens `path` for appending (creating it), as every file the tool
    // writes is opened (output_file.h), and never as one of `notThese` (the
    // ports, the package). False with `error` when it cannot be opened;
    // nothing is written then.
    bool open(const std::string& path, std::string& error, const std::vector<std::string>& notThese = {});
    bool isOpen() const { return file_.isOpen(); }
    // Any thread. False with `error` when the line did not reach the file.
    bool append(const ModuleRecord& record, std::string& error);

private:
    std::mutex lock_;
    OutputFile file_;
    bool lastFailed_ = false;
};

}  // namespace vurn
