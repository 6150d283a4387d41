/*
 * Lists serial ports by walking the tty class directory, and words the hint for a port the user
 * may not open.
 */
#include "serial_ports_sysfs.h"

#include <unistd.h>

#include <cerrno>
#include <filesystem>

namespace vurn {

std::vector<std::string> SysfsSerialPortList::readSerialPorts() {
    namespace fs = std::filesystem;
    std::vector<std::string> ports;
    std::error_code ec;
    fs::directory_iterator it(classDir_, ec);
    if (ec) return ports;
    for (const fs::directory_entry& entry : it) {
        std::error_code entryError;
        // ttyS0 with a "device" entry becomes /dev/ttyS0; an entry that cannot be examined is
        // passed over without ending the walk.
        if (fs::exists(entry.path() / "device", entryError))
            ports.push_back(devDir_ + "/" + entry.path().filename().string());
    }
    return ports;
}

std::unique_ptr<SerialPortList> systemSerialPortList() {
    return std::make_unique<SysfsSerialPortList>();
}

std::string permissionHint(const std::string& port, const std::string& openError) {
    bool denied = openError.find("ermission denied") != std::string::npos;
    // When the error text does not tell, the port itself is tried: it must exist and refuse
    // read-write access with EACCES.
    if (!denied && !port.empty() && access(port.c_str(), F_OK) == 0 &&
        access(port.c_str(), R_OK | W_OK) != 0 && errno == EACCES)
        denied = true;
    if (!denied) return {};
    return "! No permission to open " + port +
           ": add the user to the dialout group (usermod -aG dialout USER) and log in again";
}

}  // namespace vurn
