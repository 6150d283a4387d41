// The --info report for answers the simulator cannot give.
#include <gtest/gtest.h>

#include "module_info.h"

namespace vurn {
namespace {

// The date parts are plain numbers with a two-digit year: 25, 12 and 16 must come out as
// 2025-12-16 in the second case below, which also expects Source 1 to read as built-in.
TFirmInfo package(const std::string& version) {
    TFirmInfo p;
    p.Version = version;
    p.Year = 25;
    p.Month = 12;
    p.Day = 16;
    p.Source = 1;
    return p;
}

TEST(ModuleInfo, AnswersThatCannotBeComparedPromiseNoQuestion) {
    struct Case {
        const char* what;
        std::string digits, packageVersion;
        std::vector<std::string> shown;
    };
    // Nine digits hold three of version, then day, month and year: 099010109 is 0.99 of
    // 2009-01-01. The first literal is split after \x1B because the hex escape would otherwise
    // take in the digits that follow.
    const Case cases[] = {
        {"digits that are not decimal", std::string("12\x1B" "010125", 9), "1.25",
         {"answered \"vz12\\x1B010125\", which is not a version", "without a question"}},
        {"package version not digits", "124010125", "X.Y",
         {"Module:  application 1.24, built 2025-01-01", "Package: X.Y, built 2025-12-16, built-in, 3 lines",
          "without a question"}},
        {"comparable, events to remove", "099010109", "1.25",
         {"application 0.99, built 2009-01-01", "package is newer", "remove the module's stored events"}},
    };
    for (const Case& c : cases) {
        const std::string text = moduleInfoText(c.digits, package(c.packageVersion), 3);
        for (const std::string& part : c.shown)
            EXPECT_NE(text.find(part), std::string::npos) << c.what << ": " << part << "\n" << text;
    }
}

}  // namespace
}  // namespace vurn
