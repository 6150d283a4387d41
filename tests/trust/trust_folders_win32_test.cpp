// Where a Windows PC keeps its trusted keys: in the machine's ProgramData,
// where an installer's upgrades leave them, and beside the program, where an
// unpacked copy keeps them.
#include <windows.h>

#include <gtest/gtest.h>

#include <cstdlib>
#include <string>

#include "trust_folders.h"

namespace vurn {
namespace {

TEST(TrustFolders, ProgramDataThenTheFolderBesideTheProgram) {
    char path[MAX_PATH] = {};
    ASSERT_GT(GetModuleFileNameA(nullptr, path, MAX_PATH), 0u);
    std::string beside(path);
    beside = beside.substr(0, beside.find_last_of("\\/") + 1) + "trusted-keys";
    // The system sets %ProgramData% for every process from the same known
    // folder the program asks for.
    const char* programData = std::getenv("ProgramData");
    ASSERT_NE(programData, nullptr);
    const std::vector<TrustFolder> expected = {
        {std::string(programData) + "\\FlashVurn480\\trusted-keys", TrustFolderKind::Site},
        {beside, TrustFolderKind::Site},
    };
    EXPECT_EQ(systemTrustFolders(), expected);
}

}  // namespace
}  // namespace vurn
