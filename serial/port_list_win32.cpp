/*
 * Builds the Windows port list from two sources: the SERIALCOMM registry key says which ports
 * exist, and the device setup API supplies friendly names. listWindowsComPorts reads the key,
 * looks each port up in the map from friendlyNames, then sorts and drops duplicates.
 * listSerialPorts converts the result to SerialPortInfo in naturalLess order. Without the key the
 * list is empty; without the setup API only the friendly names are lost.
 */
#include "port_list.h"
#include "port_list_win32.h"

#include <algorithm>
#include <cstdlib>
#include <map>

#include <windows.h>
#include <setupapi.h>
#include <devguid.h>

namespace vurn::serialio {
namespace {

// The names that the plug-and-play manager gives the ports it knows; ports
// that it does not know (a driver's own, wine's) keep their plain name.
std::map<std::string, std::string> friendlyNames() {
    std::map<std::string, std::string> names;
    const HDEVINFO devices = ::SetupDiGetClassDevsA(&GUID_DEVCLASS_PORTS, nullptr, nullptr, DIGCF_PRESENT);
    if (devices == INVALID_HANDLE_VALUE) return names;
    SP_DEVINFO_DATA device{};
    // SetupDiEnumDeviceInfo fails unless the size is filled in beforehand.
    device.cbSize = sizeof device;
    for (DWORD i = 0; ::SetupDiEnumDeviceInfo(devices, i, &device); ++i) {
        const HKEY key = ::SetupDiOpenDevRegKey(devices, &device, DICS_FLAG_GLOBAL, 0, DIREG_DEV, KEY_READ);
        if (key == INVALID_HANDLE_VALUE) continue;
        char port[64] = {};
        // Holding one byte of the zeroed buffer back keeps the text terminated even when the
        // registry value is not.
        DWORD size = sizeof port - 1;
        DWORD type = 0;
        const bool named = ::RegQueryValueExA(key, "PortName", nullptr, &type, reinterpret_cast<BYTE*>(port), &size) ==
                               ERROR_SUCCESS && type == REG_SZ;
        ::RegCloseKey(key);
        if (!named) continue;
        char friendly[256] = {};
        if (::SetupDiGetDeviceRegistryPropertyA(devices, &device, SPDRP_FRIENDLYNAME, nullptr,
                                                reinterpret_cast<BYTE*>(friendly), sizeof friendly - 1, nullptr))
            names[port] = friendly;
    }
    ::SetupDiDestroyDeviceInfoList(devices);
    return names;
}

// Skips three characters, so "COM10" gives 10; a name without digits there gives 0 and sorts ahead
// of COM1.
long portNumber(const std::string& name) {
    return name.size() > 3 ? std::strtol(name.c_str() + 3, nullptr, 10) : 0;
}

}  // namespace

std::vector<WindowsComPort> listWindowsComPorts() {
    std::vector<WindowsComPort> ports;
    HKEY key = nullptr;
    if (::RegOpenKeyExA(HKEY_LOCAL_MACHINE, "HARDWARE\\DEVICEMAP\\SERIALCOMM", 0, KEY_READ, &key) != ERROR_SUCCESS)
        return ports;
    for (DWORD i = 0;; ++i) {
        char valueName[256];
        // Set anew each round, because RegEnumValueA overwrites it with the length of the name
        // found.
        DWORD valueNameSize = sizeof valueName;
        char data[256] = {};
        DWORD dataSize = sizeof data - 1;
        DWORD type = 0;
        const LONG result = ::RegEnumValueA(key, i, valueName, &valueNameSize, nullptr, &type,
                                            reinterpret_cast<BYTE*>(data), &dataSize);
        if (result == ERROR_NO_MORE_ITEMS) break;
        if (result != ERROR_SUCCESS || type != REG_SZ || data[0] == '\0') continue;
        // The port's own name stands in for a friendly one; listSerialPorts recognises the equal
        // pair and leaves the description empty.
        ports.push_back({data, data});
    }
    ::RegCloseKey(key);
    const auto names = friendlyNames();
    for (auto& port : ports) {
        const auto found = names.find(port.name);
        if (found != names.end()) port.friendlyName = found->second;
    }
    std::sort(ports.begin(), ports.end(), [](const WindowsComPort& a, const WindowsComPort& b) {
        const long na = portNumber(a.name), nb = portNumber(b.name);
        return na != nb ? na < nb : a.name < b.name;
    });
    // unique drops only neighbours, so it needs the sort above, which puts equal names side by
    // side.
    ports.erase(std::unique(ports.begin(), ports.end(),
                            [](const WindowsComPort& a, const WindowsComPort& b) { return a.name == b.name; }),
                ports.end());
    return ports;
}

}  // namespace vurn::serialio

namespace vurn {

// The port box and --list-ports show the friendly name only where it says
// more than the port's own name.
std::vector<SerialPortInfo> listSerialPorts() {
    std::vector<SerialPortInfo> list;
    for (const serialio::WindowsComPort& port : serialio::listWindowsComPorts())
        list.push_back({port.name, port.friendlyName == port.name ? std::string() : port.friendlyName});
    sortNaturally(list);
    return list;
}

}  // namespace vurn
