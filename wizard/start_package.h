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
    // Shown at start, before the module can be touched: a P= that named no
    // file left the built-in package in its place. "" for none.
    std::string packageWarning;
    std::string missingPackage;  // P= named this file, which does not exist; "" otherwise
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
                              const std::vector<TrustFolder>& trustFolders = systemTrustFolders());

// How a window shows what went wrong while the package loaded: the
// package's own refusals (its signature's included), and a load that threw.
struct StartMessages {
    std::function<void(const std::string&)> refused;
    std::function<void(const std::string&)> failed;
};

// The program's firmware: the package its command line names, loaded as
// loadStartPackage does, the package's refusals going to
// `messages.refused`. FirmWare (which the About box and the log read)
// points at it while it lives.
class ProgramPackage {
public:
    ProgramPackage(const std::vector<std::string>& args, const StartMessages& messages);
    ~ProgramPackage();
    ProgramPackage(const ProgramPackage&) = delete;
    ProgramPackage& operator=(const ProgramPackage&) = delete;

    const StartPackage& start() const { return start_; }
    const TFirmWare& firmware() const { return firmware_; }

private:
    TFirmWare firmware_;
    StartPackage start_;
};

}  // namespace vurn
