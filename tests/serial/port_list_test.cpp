/*
 * Checks how serial ports are found, described and sorted. The first two tests work on plain
 * values, for the number-aware order and for adding a port given by name. The others build a small
 * directory tree under the temporary directory, with tty entries, device links and USB strings,
 * and pass its roots to listSerialPortsIn, so no hardware is involved. Which entries count as
 * ports, and what is said about them, follows from the files found there.
 */
#include "port_list_posix.h"

#include <gtest/gtest.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>

namespace vurn {
namespace {

namespace fs = std::filesystem;

TEST(NaturalLess, NumbersCountUp) {
    struct Case {
        const char* a;
        const char* b;
        bool less;
    };
    // As text "ttyS10" would come before "ttyS2"; as numbers 2 comes before 10. Equal names must
    // give false, as a sort requires of its comparison. The longer ttyUSB number does not fit into
    // 64 bits, so the digits cannot simply be converted to an integer.
    const Case cases[] = {
        {"ttyS2", "ttyS10", true},     {"ttyS10", "ttyS2", false},   {"ttyS9", "ttyUSB0", true},
        {"/dev/ttyS1", "/dev/ttyS1", false}, {"COM9", "COM10", true},   {"ttyS", "ttyS0", true},
        {"ttyS02", "ttyS10", true},    {"ttyUSB99999999999999999999", "ttyUSB100000000000000000000", true},
        {"ttyACM1", "ttyS0", true},    {"a1b2", "a1b10", true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.a) + " < " + c.b);
        EXPECT_EQ(naturalLess(c.a, c.b), c.less);
    }
}

TEST(WithNamedPort, AddsTheCommandLinePortOnlyWhenMissing) {
    const std::vector<SerialPortInfo> listed = {{"/dev/ttyS2", "uart"}, {"/dev/ttyS10", "uart"}};
    struct Case {
        const char* named;
        std::vector<SerialPortInfo> expected;
    };
    // A missing port goes to its sorted place with an empty description, so ttyS3 lands between
    // ttyS2 and ttyS10. One already listed keeps its description and is not doubled.
    const Case cases[] = {
        {"", {{"/dev/ttyS2", "uart"}, {"/dev/ttyS10", "uart"}}},
        {"/dev/ttyS10", {{"/dev/ttyS2", "uart"}, {"/dev/ttyS10", "uart"}}},
        {"/dev/ttyS3", {{"/dev/ttyS2", "uart"}, {"/dev/ttyS3", ""}, {"/dev/ttyS10", "uart"}}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.named);
        EXPECT_EQ(withNamedPort(listed, c.named), c.expected);
    }
}

// A miniature sysfs and /dev: 8250 ports (one a placeholder), a USB-serial
// adapter with and without its strings, a CDC-ACM modem, a console and a
// pseudo-terminal master.
class FakeSysfs : public ::testing::Test {
protected:
    void SetUp() override {
        // The process id keeps test runs going on at the same time apart. Leftovers under the same
        // name are removed before building.
        root_ = fs::temp_directory_path() / ("vurn_port_list_" + std::to_string(::getpid()));
        fs::remove_all(root_);
        const fs::path uart = root_ / "devices/platform/serial8250";
        fs::create_directories(uart);
        fs::create_directories(root_ / "drivers/serial8250");
        fs::create_directory_symlink(root_ / "drivers/serial8250", uart / "driver");
        // Type 0 means no UART behind the name, so ttyS2 is absent from the expected list. Type 4
        // is shown as 16550A, while 99 has no name and appears as a number.
        for (const auto& [name, type] : {std::pair{"ttyS0", "4"}, {"ttyS1", "4"}, {"ttyS2", "0"}, {"ttyS10", "99"}}) {
            tty(name, uart);
            write(classTty() / name / "type", type);
        }
        write(classTty() / "ttyS1/port", "0x2F8");
        write(classTty() / "ttyS1/irq", "3");
        // A zero address stands for none: ttyS10 is listed without an I/O part.
        write(classTty() / "ttyS10/port", "0x0");
        // A port outside the serial core: no type, known by its driver.
        fs::create_directories(root_ / "devices/platform/ttyMFD0");
        fs::create_directories(root_ / "drivers/mfd");
        fs::create_directory_symlink(root_ / "drivers/mfd", root_ / "devices/platform/ttyMFD0/driver");
        tty("ttyMFD0", root_ / "devices/platform/ttyMFD0");

        const fs::path ftdi = root_ / "devices/pci0000:00/usb1/1-1";
        usbStrings(ftdi, {{"idVendor", "0403"}, {"idProduct", "6001"}, {"manufacturer", "QEMU"},
                          {"product", "QEMU USB SERIAL"}, {"serial", "GUEST0001"}});
        fs::create_directories(ftdi / "1-1:1.0/ttyUSB1");
        tty("ttyUSB1", ftdi / "1-1:1.0/ttyUSB1");

        const fs::path bare = root_ / "devices/pci0000:00/usb1/1-2";
        // Without manufacturer and product strings the description falls back to the two ids, "USB
        // 1a86:7523".
        usbStrings(bare, {{"idVendor", "1a86"}, {"idProduct", "7523"}});
        fs::create_directories(bare / "1-2:1.0/ttyUSB0");
        tty("ttyUSB0", bare / "1-2:1.0/ttyUSB0");

        const fs::path acm = root_ / "devices/pci0000:00/usb1/1-3";
        usbStrings(acm, {{"idVendor", "2341"}, {"idProduct", "0043"}, {"product", "Modem"}});
        fs::create_directories(acm / "1-3:1.0");
        // This device link ends one level below the directory with the USB strings, those of the
        // ttyUSB ports two levels below, so the search has to climb.
        tty("ttyACM0", acm / "1-3:1.0");

        // These two get no device link, which is what keeps them out of the list.
        fs::create_directories(classTty() / "tty1");
        fs::create_directories(classTty() / "ptmx");

        fs::create_directories(dev() / "serial/by-id");
        // The target counts from the link's own directory, so it means ttyUSB1 directly under dev.
        // That node is not created here, so the match has to work on the path alone.
        fs::create_symlink("../../ttyUSB1", dev() / "serial/by-id/usb-QEMU_QEMU_USB_SERIAL_GUEST0001-if00-port0");
    }
    void TearDown() override { fs::remove_all(root_); }

    fs::path classTty() const { return root_ / "class/tty"; }
    fs::path dev() const { return root_ / "dev"; }
    SysfsRoots roots() const { return {classTty().string(), dev().string()}; }

    void tty(const std::string& name, const fs::path& device) {
        fs::create_directories(classTty() / name);
        fs::create_directory_symlink(device, classTty() / name / "device");
    }
    // The value ends with a line feed, which must not turn up in the descriptions.
    static void write(const fs::path& file, const std::string& text) { std::ofstream(file) << text << "\n"; }
    static void usbStrings(const fs::path& dir, std::initializer_list<std::pair<const char*, const char*>> strings) {
        fs::create_directories(dir);
        for (const auto& [name, value] : strings) write(dir / name, value);
    }

    fs::path root_;
};

TEST_F(FakeSysfs, ListsRealPortsInNaturalOrderWithWhatTheyAre) {
    const std::string d = dev().string();
    const std::vector<SerialPortInfo> expected = {
        {d + "/ttyACM0", "Modem"},
        {d + "/ttyMFD0", "driver mfd"},
        {d + "/ttyS0", "16550A UART"},
        {d + "/ttyS1", "16550A UART, I/O 0x2F8, IRQ 3"},
        {d + "/ttyS10", "UART type 99"},
        {d + "/ttyUSB0", "USB 1a86:7523"},
        {d + "/ttyUSB1",
         "QEMU QEMU USB SERIAL, serial GUEST0001, " + d + "/serial/by-id/usb-QEMU_QEMU_USB_SERIAL_GUEST0001-if00-port0"},
    };
    EXPECT_EQ(listSerialPortsIn(roots()), expected);
}

TEST_F(FakeSysfs, DanglingStableNameAndMissingRootsDoNoHarm) {
    fs::create_symlink("../../ttyUSB7", dev() / "serial/by-id/usb-gone-if00-port0");
    // Removes only the link, not the directory behind it. ttyS0 drops out, which leaves six of the
    // seven ports and moves ttyS1 to index 2, after ttyACM0 and ttyMFD0.
    fs::remove_all(classTty() / "ttyS0" / "device");  // a port going away while listed
    const auto ports = listSerialPortsIn(roots());
    ASSERT_EQ(ports.size(), 6u);
    EXPECT_EQ(ports[2].path, dev().string() + "/ttyS1");

    // Without the tty directory there is nothing to list. Without dev only the stable names are
    // lost, so the six ports remain.
    EXPECT_TRUE(listSerialPortsIn({(root_ / "absent").string(), dev().string()}).empty());
    EXPECT_EQ(listSerialPortsIn({classTty().string(), (root_ / "absent").string()}).size(), 6u);
}

}  // namespace
}  // namespace vurn
