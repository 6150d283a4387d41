#include "vurnpack_cli.h"

#include <gtest/gtest.h>

#include <sstream>

namespace {

TEST(VurnpackWithoutResources, BuiltInPackageIsReportedMissing) {
    std::ostringstream out, err;
    EXPECT_EQ(vurn::runVurnpack({"info", "--builtin"}, out, err), 2);
    EXPECT_NE(err.str().find("RC_DANE"), std::string::npos) << err.str();
    EXPECT_EQ(out.str(), "");
}

}  // namespace
