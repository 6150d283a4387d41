/*
 * Checks SysfsSerialPortList against a throwaway folder tree, and permissionHint against fixed
 * device names and error texts. The fixture builds the tree before each of its tests and deletes
 * it afterwards, so the machine's own ports have no part in the result.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <unistd.h>

#include "serial_ports_sysfs.h"

using namespace vurn;
namespace fs = std::filesystem;

namespace {

// A miniature /sys/class/tty: ports with a device behind them, and a console
// and a pseudo-terminal without one.
class SysfsPorts : public ::testing::Test {
protected:
    void SetUp() override {
        root_ = fs::temp_directory_path() / ("vurn_sysfs_" + std::to_string(::getpid()));
        // Remains of a run with the same process id would add entries to the list.
        fs::remove_all(root_);
        for (const char* name : {"ttyS0", "ttyUSB1", "ttyACM0"})
            fs::create_directories(root_ / name / "device");
        fs::create_directories(root_ / "tty1");
        fs::create_directories(root_ / "ptmx");
    }
    void TearDown() override { fs::remove_all(root_); }
    fs::path root_;
};

TEST_F(SysfsPorts, ListsOnlyTtysWithADeviceAsDevPaths) {
    std::vector<std::string> ports = SysfsSerialPortList(root_.string(), "/dev").readSerialPorts();
    // Sorting frees the check from listing order; byte order then puts A before S before U.
    std::sort(ports.begin(), ports.end());
    EXPECT_EQ(ports, (std::vector<std::string>{"/dev/ttyACM0", "/dev/ttyS0", "/dev/ttyUSB1"}));
}

TEST_F(SysfsPorts, MissingClassFolderGivesNoPorts) {
    EXPECT_TRUE(SysfsSerialPortList((root_ / "absent").string()).readSerialPorts().empty());
}

TEST(PermissionHint, NamesTheDialoutGroupOnlyForPermissionFailures) {
    EXPECT_NE(permissionHint("/dev/ttyS3", "Permission denied").find("dialout"), std::string::npos);
    EXPECT_NE(permissionHint("/dev/ttyS3", "open /dev/ttyS3: Permission denied").find("/dev/ttyS3"),
              std::string::npos);
    // Other failures, and empty input, must give an empty hint.
    EXPECT_EQ(permissionHint("/dev/vurn-absent", "No such file or directory"), "");
    EXPECT_EQ(permissionHint("", ""), "");
}

}  // namespace
