// Where a Windows PC keeps its trusted keys: beside the program.
#include <windows.h>

#include <gtest/gtest.h>

#include <string>

#include "trust_folders.h"

namespace vurn {
namespace {

TEST(TrustFolders, TheFolderBesideTheProgram) {
    char path[MAX_PATH] = {};
    ASSERT_GT(GetModuleFileNameA(nullptr, path, MAX_PATH), 0u);
    std::string folder(path);
    folder = folder.substr(0, folder.find_last_of("\\/") + 1) + "trusted-keys";
    const std::vector<TrustFolder> expected = {{folder, TrustFolderKind::Site}};
    EXPECT_EQ(systemTrustFolders(), expected);
}

}  // namespace
}  // namespace vurn
