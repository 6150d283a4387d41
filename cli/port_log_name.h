#pragma once
// The file name of a port's log in --log-dir. A port is a path
// (/dev/ttyUSB0, /dev/serial/by-id/usb-..., \\.\COM10): taken as it is, it
// would name a file outside the directory, or one that cannot be made.
#include <string>
#include <vector>

namespace vurn {

// "dev_ttyUSB0.log" for /dev/ttyUSB0: every character outside letters,
// digits, '-', '_' and '.' becomes '_', separators and dots at the start are
// dropped, so the name never climbs out of the directory or hides itself.
std::string portLogName(const std::string& port);

// The names for `ports` in order; ports whose names would coincide get
// "-2", "-3" ... so that no two runs write one file.
std::vector<std::string> portLogNames(const std::vector<std::string>& ports);

}  // namespace vurn
