#pragma once
// How the help names a serial port: the way the system's own users know it
// (a device path on Linux, a COM port on Windows).

namespace vurn {

struct PortWords {
    const char* placeholder;  // stands for the port in the usage lines
    const char* meaning;      // what --port takes, for the option's line
    const char* example;      // one port, as typed after --port=
};

const PortWords& helpPortWords();

}  // namespace vurn
