#include "log_target.h"

#include <cerrno>
#include <cstring>

#include "same_file.h"

namespace vurn {

std::string logTargetClash(const std::string& logPath, const std::string& port, const std::string& packagePath) {
    if (sameFile(logPath, port)) return "the log file " + logPath + " is the port " + port;
    if (sameFile(logPath, packagePath))
        return "the log file " + logPath + " is the firmware package " + packagePath + "; it would be overwritten";
    return "";
}

bool openLog(const std::string& path, const std::string& firstLine, std::ofstream& out, std::string& error) {
    errno = 0;
    out.open(path, std::ios::out | std::ios::trunc);
    if (!out) {
        error = "cannot open the log file " + path + (errno != 0 ? std::string(": ") + std::strerror(errno) : "");
        return false;
    }
    errno = 0;
    out << firstLine << std::endl;
    if (!out) {
        error = "cannot write the log file " + path + (errno != 0 ? std::string(": ") + std::strerror(errno) : "");
        out.close();
        return false;
    }
    return true;
}

}  // namespace vurn
