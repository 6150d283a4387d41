#pragma once
// Where this system keeps the keys that packages may be signed with.
#include <string>
#include <vector>

namespace vurn {

// The trusted-keys folders in the order they are read; missing ones included.
std::vector<std::string> systemTrustFolders();

}  // namespace vurn
