#pragma once
// The ISP tool's command line: PORT FULLAUTO.
#include <optional>
#include <string>
#include <vector>

#include "isp_port_argument.h"

namespace vurn {

// The device name to open, or nullopt when the arguments are not the two the
// tool takes. PORT is a device path on POSIX, the number after "COM" on
// Windows.
std::optional<std::string> toolDeviceName(const std::vector<std::string>& arguments,
                                          PortNaming naming = kPlatformPortNaming);

}  // namespace vurn
