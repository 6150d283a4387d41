// The empty resource table, for tools built before the resources exist (the
// bootstrap package builder makes RC_DANE itself).
#include "resources.h"

namespace vurn {

std::optional<ResourceData> findResource(std::string_view) { return std::nullopt; }

}  // namespace vurn
