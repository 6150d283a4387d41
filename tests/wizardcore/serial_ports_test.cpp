/*
 * Checks that permissionHint names the dialout group and the port after a permission failure, and
 * gives an empty string for another error or none.
 */
#include <gtest/gtest.h>

#include "serial_ports.h"

using namespace vurn;

namespace {

TEST(PermissionHint, NamesTheDialoutGroupOnlyForPermissionFailures) {
    EXPECT_NE(permissionHint("/dev/ttyS3", "Permission denied").find("dialout"), std::string::npos);
    EXPECT_NE(permissionHint("/dev/ttyS3", "open /dev/ttyS3: Permission denied").find("/dev/ttyS3"),
              std::string::npos);
    EXPECT_EQ(permissionHint("/dev/vurn-absent", "No such file or directory"), "");
    EXPECT_EQ(permissionHint("", ""), "");
}

}  // namespace
