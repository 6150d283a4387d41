#include "port_list_posix.h"

#include <filesystem>
#include <fstream>
#include <map>
#include <optional>

namespace vurn {

namespace fs = std::filesystem;

namespace {

// First line of a sysfs attribute, without the newline; empty when absent.
std::string attribute(const fs::path& file) {
    std::ifstream in(file);
    std::string line;
    if (in) std::getline(in, line);
    while (!line.empty() && (line.back() == '\n' || line.back() == '\r' || line.back() == ' ')) line.pop_back();
    return line;
}

// The USB device a tty hangs off: the nearest ancestor with a vendor id. A
// USB-serial port sits two levels below it, a CDC-ACM port one.
std::optional<fs::path> usbDeviceOf(const fs::path& ttyDevice) {
    std::error_code ec;
    fs::path dir = fs::canonical(ttyDevice, ec);
    if (ec) return std::nullopt;
    for (int level = 0; level < 4 && dir.has_relative_path(); ++level, dir = dir.parent_path())
        if (fs::exists(dir / "idVendor", ec)) return dir;
    return std::nullopt;
}

void append(std::string& text, const std::string& part) {
    if (part.empty()) return;
    if (!text.empty()) text += ", ";
    text += part;
}

std::string describeUsb(const fs::path& usb) {
    std::string name = attribute(usb / "manufacturer");
    const std::string product = attribute(usb / "product");
    if (!product.empty()) name += (name.empty() ? "" : " ") + product;
    if (name.empty()) name = "USB " + attribute(usb / "idVendor") + ":" + attribute(usb / "idProduct");
    const std::string serial = attribute(usb / "serial");
    if (!serial.empty()) name += ", serial " + serial;
    return name;
}

// A serial-core port (8250 family and others) says what UART it found and
// where; those are what a technician matches against the machine's manual.
std::string describeUart(const fs::path& tty, const std::string& type) {
    static const std::map<std::string, std::string> names = {
        {"1", "8250"},    {"2", "16450"},   {"3", "16550"},    {"4", "16550A"},
        {"6", "16650"},   {"7", "16650V2"}, {"8", "16750"},    {"10", "16C950"},
    };
    const auto known = names.find(type);
    std::string text = known != names.end() ? known->second + " UART" : "UART type " + type;
    const std::string io = attribute(tty / "port");
    if (!io.empty() && io != "0x0") append(text, "I/O " + io);
    const std::string irq = attribute(tty / "irq");
    if (!irq.empty() && irq != "0") append(text, "IRQ " + irq);
    return text;
}

// tty name -> its stable name under /dev/serial/by-id, as udev makes them.
std::map<std::string, std::string> stableNames(const fs::path& dev) {
    std::map<std::string, std::string> names;
    std::error_code ec;
    const fs::path byId = dev / "serial" / "by-id";
    fs::directory_iterator it(byId, ec);
    if (ec) return names;
    for (const fs::directory_entry& link : it) {
        std::error_code linkError;
        const fs::path target = fs::read_symlink(link.path(), linkError);
        if (linkError) continue;
        const std::string tty = target.filename().string();
        const std::string stable = link.path().string();
        // Several links to one port: keep one, the same on every call.
        auto [at, inserted] = names.emplace(tty, stable);
        if (!inserted && stable < at->second) at->second = stable;
    }
    return names;
}

}  // namespace

std::vector<SerialPortInfo> listSerialPortsIn(const SysfsRoots& roots) {
    std::vector<SerialPortInfo> ports;
    std::error_code ec;
    fs::directory_iterator it(roots.classTty, ec);
    if (ec) return ports;
    const auto stable = stableNames(roots.dev);
    for (const fs::directory_entry& entry : it) {
        const fs::path tty = entry.path();
        const std::string name = tty.filename().string();
        std::error_code entryError;
        // Virtual consoles and pseudo-terminals have no device behind them.
        if (!fs::exists(tty / "device", entryError)) continue;
        // The 8250 driver registers placeholder ports with no UART behind
        // them; their type reads 0 and opening them fails.
        const std::string type = attribute(tty / "type");
        if (type == "0") continue;
        SerialPortInfo port{roots.dev + "/" + name, {}};
        if (const auto usb = usbDeviceOf(tty / "device")) {
            port.description = describeUsb(*usb);
        } else if (!type.empty()) {
            port.description = describeUart(tty, type);
        } else {
            const fs::path driver = fs::read_symlink(tty / "device" / "driver", entryError);
            if (!entryError) port.description = "driver " + driver.filename().string();
        }
        if (const auto s = stable.find(name); s != stable.end()) append(port.description, s->second);
        ports.push_back(std::move(port));
    }
    sortNaturally(ports);
    return ports;
}

std::vector<SerialPortInfo> listSerialPorts() { return listSerialPortsIn(SysfsRoots{}); }

}  // namespace vurn
