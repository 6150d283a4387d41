/*
 * Supplies the version text from VURN_TOOL_VERSION and answers a lone "--version", leaving the
 * output untouched for other arguments.
 */
#include "tool_version.h"

namespace vurn {

const char* toolVersion() { return VURN_TOOL_VERSION; }

bool printVersionIfAsked(const std::vector<std::string>& args, const char* program, std::ostream& out) {
    if (args.size() != 1 || args[0] != "--version") return false;
    out << program << " " << toolVersion() << "\n";
    return true;
}

}  // namespace vurn
