/*
 * Words a package's origin: Source 1 is built in, otherwise file and signature.
 */
#include "package_origin.h"

#include "package_signature.h"

namespace vurn {

std::string packageOrigin(const TFirmInfo& package) {
    if (package.Source == 1) return "built-in";
    return "from " + package.FileName + ", " + signatureText(package);
}

}  // namespace vurn
