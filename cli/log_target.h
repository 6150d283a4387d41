#pragma once
// The --log file. It is checked and opened before the port is touched: a log
// pointed at the port would send the log to the module, one pointed at the
// package would destroy it, and one that takes no data would lose the record
// of a run that did happen.
#include <string>
#include <vector>

#include "output_file.h"

namespace vurn {

// Why `logPath` must not be the log ("" when it may). Compared by file
// identity, so another spelling or a link to the same file is caught too.
std::string logTargetClash(const std::string& logPath, const std::string& port, const std::string& packagePath);

// Opens `path` afresh (never through a link, never as the port or the
// package, checked on the open file) and writes `firstLine` through to the
// file. False with `error` when the file cannot be opened or does not take
// the line.
bool openLog(const std::string& path, const std::string& firstLine, const std::vector<std::string>& notThese,
             OutputFile& out, std::string& error);

}  // namespace vurn
