#include "isp_port_argument.h"

namespace vurn {

std::string toolPortArgument(const std::string& portName, PortNaming naming) {
    if (naming == PortNaming::DevicePath) return portName;
    // Whatever follows the three letters COM; a shorter name leaves nothing.
    return portName.size() > 3 ? portName.substr(3) : std::string();
}

}  // namespace vurn
