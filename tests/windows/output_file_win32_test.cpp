// Files the tool writes, on Windows: what the handle checks refuse there,
// and the replacing file's rename into place.
#include <gtest/gtest.h>

#include <windows.h>

#include <filesystem>

#include "files.h"
#include "output_file.h"
#include "temp_dir.h"

namespace vurn {
namespace {

namespace fs = std::filesystem;

// Tries a protected file, a folder and a device name in both modes. Each must be refused with a
// message that gives the output's role, its path and the reason.
TEST(OutputFileWin32, WhatTheNameMustNotBeIsLeftAsItWas) {
    test::TempDir temp("vurn_output_");
    const std::string package = temp.write("package.bin", "the package");
    const std::string folder = temp.path("folder");
    fs::create_directories(folder);
    const struct {
        std::string path;
        const char* says;
    } cases[] = {
        {package, "which must not be overwritten"},
        {folder, "cannot open"},
        {"NUL", "it is not a file"},
    };
    for (const auto& c : cases) {
        for (const OutputMode mode : {OutputMode::Replace, OutputMode::Append}) {
            OutputFile file;
            std::string error;
            // The last argument lists the files that must not be written over and the words that
            // messages use for this output.
            EXPECT_FALSE(file.open(c.path, mode, error, {{package}, "the log file"})) << c.path;
            EXPECT_NE(error.find("the log file " + c.path), std::string::npos) << error;
            EXPECT_NE(error.find(c.says), std::string::npos) << c.path << ": " << error;
        }
    }
    // A refusal alone is not enough: opening to replace could have emptied the file before the
    // check.
    EXPECT_EQ(test::readFile(package), "the package");
}

TEST(OutputFileWin32, OwnFilesAreReplacedOrAppendedTo) {
    test::TempDir temp("vurn_output_");
    const std::string name = temp.write("out.log", "yesterday\n");
    std::string error;
    {
        // The inner scope closes the file before it is read back and opened again.
        OutputFile file;
        ASSERT_TRUE(file.open(name, OutputMode::Append, error)) << error;
        file.stream() << "today" << std::endl;
    }
    EXPECT_EQ(test::readFile(name), "yesterday\ntoday\n");
    OutputFile file;
    ASSERT_TRUE(file.open(name, OutputMode::Replace, error)) << error;
    // Nothing was written, so an empty file shows that Replace dropped the old text.
    ASSERT_TRUE(file.close(error)) << error;
    EXPECT_EQ(test::readFile(name), "");
}

TEST(OutputFileWin32, AReplacingFileTakesTheNameWholeAndLeavesNothingElse) {
    test::TempDir temp("vurn_output_");
    const std::string name = temp.write("package.bin", "old");
    ReplacingFile file;
    std::string error;
    ASSERT_TRUE(file.create(name, error)) << error;
    ASSERT_TRUE(file.write("new", error)) << error;
    // The new content has to be under the final name once this returns.
    ASSERT_TRUE(file.commit(error)) << error;
    EXPECT_EQ(test::readFile(name), "new");
    std::vector<std::string> left;
    // The ReplacingFile still exists here, so commit itself, not the destructor, must have left no
    // working file behind.
    for (const auto& entry : fs::directory_iterator(temp.dir())) left.push_back(entry.path().filename().string());
    EXPECT_EQ(left, std::vector<std::string>{"package.bin"});
}

}  // namespace
}  // namespace vurn
