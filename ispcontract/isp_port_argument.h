#pragma once
// How the port the user chose is handed to the ISP tool. On Windows the tool
// takes the number after "COM"; on POSIX there is no such number, so it takes
// the whole device path.
#include <string>

namespace vurn {

enum class PortNaming { DevicePath, ComNumber };

#ifdef _WIN32
inline constexpr PortNaming kPlatformPortNaming = PortNaming::ComNumber;
#else
inline constexpr PortNaming kPlatformPortNaming = PortNaming::DevicePath;
#endif

std::string toolPortArgument(const std::string& portName, PortNaming naming = kPlatformPortNaming);

}  // namespace vurn
