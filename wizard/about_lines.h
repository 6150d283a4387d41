#pragma once
// The About box's lines, for every window that shows them: the package's
// identity, its file, a note, the loader's version and the tool's.
#include <functional>
#include <string>
#include <vector>

#include "package.h"

namespace vurn {

// Writes a calendar date in the user's short date format.
using ShortDateText = std::function<std::string(const DateTime& date)>;

// "Firmware v.<version>  <date><suffix>".
std::string firmwareLine(const TFirmInfo& info, const ShortDateText& shortDate);

// Every line of the box in order, the tool's own version last; `note` (e.g.
// why the built-in package is in use) is left out when empty.
std::vector<std::string> aboutLines(const TFirmInfo& info, const std::string& note,
                                    const ShortDateText& shortDate);

}  // namespace vurn
