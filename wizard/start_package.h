#pragma once
// What the wizard takes at start from its command line and its package,
// whatever window shows it.
#include <functional>
#include <string>
#include <vector>

#include "package.h"
#include "trust_folders.h"

namespace vurn {

struct StartPackage {
    std::string packagePath;  // "" for the built-in package
    std::string comPort;      // named by C=; "" for none
    std::string packageNote;  // for the About box and the log; "" for none
    TFirmInfo info;           // the loaded package's identity
    bool usable = false;      // false: the wizard quits, and why has been shown
};

// Reads the command line, loads the package into `firmware` and checks that
// it is meant for this module and, when it is signed, that a key in
// `trustFolders` signed it. The package's own refusals (its signature's
// included) reach the user through the firmware's message sink; a load that
// throws through `failed`.
StartPackage loadStartPackage(TFirmWare& firmware, const std::vector<std::string>& args,
                              const std::function<void(const std::string&)>& failed,
                              const std::vector<std::string>& trustFolders = systemTrustFolders());

}  // namespace vurn
