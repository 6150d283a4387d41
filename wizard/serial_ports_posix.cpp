/*
 * Passes on the serial component's port list and explains a port that could not be opened for lack
 * of permission.
 */
#include "serial_ports.h"

#include <unistd.h>

#include <cerrno>

namespace vurn {

namespace {

class SystemPortList : public SerialPortList {
public:
    std::vector<SerialPortInfo> readSerialPorts() override { return listSerialPorts(); }
};

}  // namespace

std::unique_ptr<SerialPortList> systemSerialPortList() { return std::make_unique<SystemPortList>(); }

std::string permissionHint(const std::string& port, const std::string& openError) {
    // The first letter is left out so that "Permission" and "permission" both match.
    bool denied = openError.find("ermission denied") != std::string::npos;
    // The read-write check comes last, so errno is from it.
    if (!denied && !port.empty() && access(port.c_str(), F_OK) == 0 &&
        access(port.c_str(), R_OK | W_OK) != 0 && errno == EACCES)
        denied = true;
    if (!denied) return {};
    return "! No permission to open " + port +
           ": add the user to the dialout group (usermod -aG dialout USER) and log in again";
}

}  // namespace vurn
