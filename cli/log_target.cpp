/*
 * Protects the log in two stages: logTargetClash compares names before anything is opened, then
 * openLog replaces the file and shows that it takes data.
 */
#include "log_target.h"

#include "same_file.h"

namespace vurn {

std::string logTargetClash(const std::string& logPath, const std::string& port, const std::string& packagePath) {
    if (sameFile(logPath, port)) return "the log file " + logPath + " is the port " + port;
    if (sameFile(logPath, packagePath))
        return "the log file " + logPath + " is the firmware package " + packagePath + "; it would be overwritten";
    return "";
}

bool openLog(const std::string& path, const std::string& firstLine, const std::vector<std::string>& notThese,
             OutputFile& out, std::string& error) {
    if (!out.open(path, OutputMode::Replace, error, {notThese, "the log file"})) return false;
    // std::endl flushes, so a write that fails is noticed here, not during the run.
    if (!(out.stream() << firstLine << std::endl)) {
        error = "cannot write the log file " + path;
        // The close error is dropped so that the write failure stays the one reported.
        std::string ignored;
        out.close(ignored);
        return false;
    }
    return true;
}

}  // namespace vurn
