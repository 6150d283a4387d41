#include "start_package.h"

#include <cstdio>
#include <exception>

#include "command_line.h"
#include "module_record.h"
#include "package_signature.h"

namespace vurn {
namespace {

// A mistyped name must not flash other firmware unnoticed: the start-up rule
// keeps the built-in package, and this says so while the user can still stop.
std::string missingPackageWarning(const std::string& missing, const TFirmInfo& builtIn) {
    char day[16];
    std::snprintf(day, sizeof day, "20%02d-%02d-%02d", int{builtIn.Year}, int{builtIn.Month},
                  int{builtIn.Day});
    return "P=" + missing + ": no such file. The built-in package v." + builtIn.Version + " (" + day +
           ") will be programmed instead; to program another, close this window and start the program again "
           "with the right P=";
}

}  // namespace

StartPackage loadStartPackage(TFirmWare& firmware, const std::vector<std::string>& args,
                              const std::function<void(const std::string&)>& failed,
                              const std::vector<TrustFolder>& trustFolders) {
    StartPackage start;
    const CommandLine line = readCommandLine(args, packageFileExists);
    start.packagePath = line.packagePath;
    start.comPort = line.comPort;
    if (start.packagePath.empty()) start.missingPackage = line.missingPackage;
    if (start.packagePath.empty() && !line.missingPackage.empty())
        start.packageNote = "P=" + line.missingPackage + ": no such file; the built-in package is in use";
    const TrustStore trust = loadTrustStore(trustFolders);
    firmware.setFileCheck(packageSignatureCheck(trust));
    digestPackageBytes(firmware);
    try {
        if (!firmware.LoadPackage(start.packagePath)) return start;
    } catch (const std::exception& error) {
        failed(error.what());
        return start;
    }
    start.info = firmware.GetInfo();
    if (start.packagePath.empty() && !line.missingPackage.empty())
        start.packageWarning = missingPackageWarning(line.missingPackage, start.info);
    // Only a file can carry a signature, and only a P= that named no file
    // has a note of its own, so the two never meet.
    if (start.info.Source == 0) start.packageNote = signatureText(start.info);
    start.usable = start.info.DeviceType == "0F";
    return start;
}

ProgramPackage::ProgramPackage(const std::vector<std::string>& args, const StartMessages& messages) {
    FirmWare = &firmware_;
    firmware_.setMessageSink(messages.refused);
    start_ = loadStartPackage(firmware_, args, messages.failed);
}

ProgramPackage::~ProgramPackage() {
    if (FirmWare == &firmware_) FirmWare = nullptr;
}

}  // namespace vurn
