#pragma once
// The serial ports of this machine, for the wizard's port box and for
// `flashvurn480-cli --list-ports`. Each platform finds them in a file of its
// own; this header is the same for all of them.
#include <string>
#include <vector>

namespace vurn {

struct SerialPortInfo {
    std::string path;         // as TComm64::setDeviceName takes it
    std::string description;  // for a person choosing the port; may be empty
    bool operator==(const SerialPortInfo&) const = default;
};

// Real ports only, in naturalLess order of their paths; empty when the system
// cannot say.
std::vector<SerialPortInfo> listSerialPorts();

// Orders names so that numbered ports count up: ttyS2 before ttyS10, COM9
// before COM10.
bool naturalLess(const std::string& a, const std::string& b);

void sortNaturally(std::vector<SerialPortInfo>& ports);

// The port box's entries: `ports` and, when they lack it, the port named on
// the command line (`named`, "" for none), in naturalLess order.
std::vector<SerialPortInfo> withNamedPort(std::vector<SerialPortInfo> ports, const std::string& named);

}  // namespace vurn
