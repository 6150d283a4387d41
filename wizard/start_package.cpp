#include "start_package.h"

#include <exception>

#include "command_line.h"

namespace vurn {

StartPackage loadStartPackage(TFirmWare& firmware, const std::vector<std::string>& args,
                              const std::function<void(const std::string&)>& failed) {
    StartPackage start;
    const CommandLine line = readCommandLine(args, packageFileExists);
    start.packagePath = line.packagePath;
    start.comPort = line.comPort;
    if (start.packagePath.empty() && !line.missingPackage.empty())
        start.packageNote = "P=" + line.missingPackage + ": no such file; the built-in package is in use";
    try {
        if (!firmware.LoadPackage(start.packagePath)) return start;
    } catch (const std::exception& error) {
        failed(error.what());
        return start;
    }
    start.info = firmware.GetInfo();
    start.usable = start.info.DeviceType == "0F";
    return start;
}

}  // namespace vurn
