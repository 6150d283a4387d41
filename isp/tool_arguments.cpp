#include "tool_arguments.h"

namespace vurn {

std::optional<std::string> toolDeviceName(const std::vector<std::string>& arguments,
                                          PortNaming naming) {
    if (arguments.size() != 2 || arguments[1] != "FULLAUTO") return std::nullopt;
    const std::string& port = arguments[0];
    // An empty port is passed on: opening it fails, which tells the user more
    // than "another error" would.
    if (naming == PortNaming::DevicePath || port.empty()) return port;
    return "COM" + port;
}

}  // namespace vurn
