#pragma once
// Where the wizard's port box gets its entries: the serial port lister of
// the serial component, or a fixed list in tests and screenshots.
#include <memory>
#include <string>
#include <vector>

#include "port_list.h"

namespace vurn {

class SerialPortList {
public:
    virtual ~SerialPortList() = default;
    // Ports as the port component opens them, in any order.
    virtual std::vector<SerialPortInfo> readSerialPorts() = 0;
};

// The ports this machine has.
std::unique_ptr<SerialPortList> systemSerialPortList();

// A line for the log when opening `port` failed for lack of permission
// (naming what to do about it); empty when that was not the reason.
std::string permissionHint(const std::string& port, const std::string& openError);

}  // namespace vurn
