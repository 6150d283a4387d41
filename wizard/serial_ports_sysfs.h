#pragma once
// Linux: every tty under /sys/class/tty that has a device behind it is a real
// serial port (virtual consoles and ptys have none); it opens as /dev/NAME.
#include "serial_ports.h"

namespace vurn {

class SysfsSerialPortList : public SerialPortList {
public:
    explicit SysfsSerialPortList(std::string classDir = "/sys/class/tty",
                                 std::string devDir = "/dev")
        : classDir_(std::move(classDir)), devDir_(std::move(devDir)) {}
    std::vector<std::string> readSerialPorts() override;

private:
    std::string classDir_;
    std::string devDir_;
};

}  // namespace vurn
