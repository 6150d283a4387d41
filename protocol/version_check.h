#pragma once
// The comparison of the module's firmware with the loaded package, and the
// question put to the user about it.
#include <optional>
#include <string>

#include "package.h"

namespace vurn {

struct DeviceFirmware {
    int version = 0;  // 123 stands for 1.23
    int day = 0;
    int month = 0;
    int year = 0;  // less 2000
};

// The nine characters after "vz"; nothing when any of them is not a decimal
// digit.
std::optional<DeviceFirmware> parseVersionDigits(const std::string& nine);

// Characters 1, 3 and 4 of a version text such as "1.23" as one number;
// nothing when they are not all decimal digits.
std::optional<int> packageVersionNumber(const std::string& version);

bool packageIsNewer(int packageVersion, const TFirmInfo& package, const DeviceFirmware& device);

// Moving a module from 1.00 or older to a version past 1.00 takes its stored
// events with it.
bool eventsMustBeRemoved(int packageVersion, const DeviceFirmware& device);

// "v 1.23 2009-03-07" for the package.
std::string versionText(const TFirmInfo& package);

// "The module holds v 1.20 2009-01-09; the package is v 1.23 2009-03-07":
// beside the version question, so both are compared before it is answered.
std::string moduleFirmwareNote(const DeviceFirmware& device, const TFirmInfo& package);

std::string confirmationText(bool newer, bool eventsToRemove, const std::string& versionText);

}  // namespace vurn
