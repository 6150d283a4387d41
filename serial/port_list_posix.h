#pragma once
// Linux: the port list read from sysfs and /dev. The roots are parameters so
// that tests can hand in a small tree of their own.
#include "port_list.h"

namespace vurn {

struct SysfsRoots {
    std::string classTty = "/sys/class/tty";
    std::string dev = "/dev";
};

std::vector<SerialPortInfo> listSerialPortsIn(const SysfsRoots& roots);

}  // namespace vurn
