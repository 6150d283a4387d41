#include "start_package.h"

#include <exception>

#include "command_line.h"
#include "module_record.h"
#include "package_signature.h"

namespace vurn {

StartPackage loadStartPackage(TFirmWare& firmware, const std::vector<std::string>& args,
                              const std::function<void(const std::string&)>& failed,
                              const std::vector<std::string>& trustFolders) {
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
