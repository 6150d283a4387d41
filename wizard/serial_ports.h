#pragma once
// Where the wizard's port box gets its entries: the serial devices the system
// has. Each platform has its own reader in a file of its own.
#include <memory>
#include <string>
#include <vector>

namespace vurn {

class SerialPortList {
public:
    virtual ~SerialPortList() = default;
    // Port names as the port component opens them, in any order.
    virtual std::vector<std::string> readSerialPorts() = 0;
};

// The reader of this platform.
std::unique_ptr<SerialPortList> systemSerialPortList();

// A line for the log when opening `port` failed for lack of permission
// (naming what to do about it); empty when that was not the reason.
std::string permissionHint(const std::string& port, const std::string& openError);

}  // namespace vurn
