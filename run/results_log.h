#pragma once
// A file of records (--results, the site's records file): one JSON object
// per module and line, appended and flushed to the disk the moment a module
// ends, so a record survives a crash or a pulled plug of the PC an instant
// later. The file is never truncated or rewritten, and programs that write
// it at once never mix inside a line.
#include <mutex>
#include <string>

#include "append_file.h"
#include "module_record.h"

namespace vurn {

class ResultsLog {
public:
    // Opens `path` for appending (creating it); `what` names the file in
    // messages. False with `error` when it cannot be opened; nothing is
    // written then.
    bool open(const std::string& path, std::string& error, const std::string& what = "the results file");
    bool isOpen() const { return file_.isOpen(); }
    // Any thread. False with `error` when the line did not reach the file.
    bool append(const ModuleRecord& record, std::string& error);

private:
    std::mutex lock_;
    std::string name_;  // "the results file /tmp/r.jsonl"
    AppendFile file_;
    bool lastFailed_ = false;
};

}  // namespace vurn
