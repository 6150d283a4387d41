/*
 * Feeds argument lists to readCommandLine from a table of rows and compares the package path, port
 * name and missing file name it returns. The file check is handed in as a function that answers
 * from a fixed set, so a row's outcome does not depend on the folder the tests run in.
 */
#include <ostream>
#include <gtest/gtest.h>

#include <set>

#include "command_line.h"

using namespace vurn;

namespace {

// The name with a blank shows that a value reaches the file check whole and is not cut at the
// blank.
const std::set<std::string> kFiles = {"a.pkg", "b.pkg", "with blank.pkg"};

bool exists(const std::string& path) { return kFiles.count(path) > 0; }

struct Case {
    const char* name;
    std::vector<std::string> args;
    std::string packagePath;
    std::string comPort;
    // Defaulted so rows that expect no missing file can leave it out; the test still checks that
    // the field is empty for them.
    std::string missingPackage = "";
};

// Rows print as their names, not their bytes, in test listings.
void PrintTo(const Case& row, std::ostream* out) { *out << row.name; }

class ReadCommandLine : public ::testing::TestWithParam<Case> {};

TEST_P(ReadCommandLine, TakesOnlyWhatItAccepts) {
    const Case& c = GetParam();
    const CommandLine line = readCommandLine(c.args, exists);
    EXPECT_EQ(line.packagePath, c.packagePath);
    EXPECT_EQ(line.comPort, c.comPort);
    EXPECT_EQ(line.missingPackage, c.missingPackage);
}

// Row names become test names, so they must be unique and hold only letters, digits and
// underscores. The port digits are kept as typed: "c=03" expects COM03, not COM3.
INSTANTIATE_TEST_SUITE_P(
    Arguments, ReadCommandLine,
    ::testing::Values(
        Case{"none", {}, "", ""},
        Case{"existing_file", {"P=a.pkg"}, "a.pkg", ""},
        Case{"lower_case_prefix", {"p=a.pkg"}, "a.pkg", ""},
        Case{"blank_in_value", {"P=with blank.pkg"}, "with blank.pkg", ""},
        Case{"later_wins", {"P=a.pkg", "P=b.pkg"}, "b.pkg", ""},
        Case{"missing_file_keeps_earlier", {"P=a.pkg", "P=gone.pkg"}, "a.pkg", "", "gone.pkg"},
        Case{"missing_file_alone", {"P=gone.pkg"}, "", "", "gone.pkg"},
        Case{"found_after_missing", {"P=gone.pkg", "P=b.pkg"}, "b.pkg", "", "gone.pkg"},
        Case{"empty_value", {"P="}, "", ""},
        Case{"short_and_other", {"P", "", "-x", "Q=a.pkg"}, "", ""},
        Case{"port_number", {"C=3"}, "", "COM3"},
        Case{"port_number_as_typed", {"c=03"}, "", "COM03"},
        Case{"port_zero", {"C=0"}, "", ""},
        Case{"port_negative", {"C=-1"}, "", ""},
        Case{"port_text", {"C=abc"}, "", ""},
        Case{"port_device_path", {"C=/dev/pts/4"}, "", "/dev/pts/4"},
        Case{"later_port_wins", {"C=/dev/ttyS0", "C=2"}, "", "COM2"},
        Case{"both", {"C=/dev/ttyUSB0", "P=b.pkg"}, "b.pkg", "/dev/ttyUSB0"}),
    [](const ::testing::TestParamInfo<Case>& info) { return std::string(info.param.name); });

}  // namespace
