#pragma once
// The COM ports this Windows system has, with the names Device Manager shows.
#include <string>
#include <vector>

namespace vurn::serialio {

struct WindowsComPort {
    std::string name;          // "COM3": what the port is opened by
    std::string friendlyName;  // "USB Serial Port (COM3)"; the name when the system has none
};

// Ports of HKLM\HARDWARE\DEVICEMAP\SERIALCOMM in number order (COM2 before
// COM10). Empty when there are none or the key cannot be read.
std::vector<WindowsComPort> listWindowsComPorts();

}  // namespace vurn::serialio
