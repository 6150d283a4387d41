#pragma once
// A file of records (--results, the site's records file): one JSON object
// per module and line, appended and flushed to the disk the moment a module
// ends, so a record survives a crash or a pulled plug of the PC an instant
// later. The file is never truncated or rewritten, and programs that write
// it at once never mix inside a line: it is opened as every file the tool
// writes (output_file.h), in append mode, one write per record.
#include <mutex>
#include <string>
#include <vector>

#include "module_record.h"
#include "output_file.h"

namespace vurn {

class ResultsLog {
public:
    // Opens `path` for appending (creating it), never as one of `notThese`
    // (the ports, the package); `what` names the file in messages. False
    // with `error` when it cannot be opened; nothing is written then.
    bool open(const std::string& path, std::string& error, const std::string& what = "the results file",
              const std::vector<std::string>& notThese = {});
    bool isOpen() const { return file_.isOpen(); }
    // Any thread. False with `error` when the line did not reach the disk.
    bool append(const ModuleRecord& record, std::string& error);

private:
    std::mutex lock_;
    OutputFile file_;
    // The file may end inside a line: the next record starts a line of its own.
    bool insideALine_ = false;
};

}  // namespace vurn
