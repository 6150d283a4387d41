#pragma once
// Several ports at once, a log per port, a record per module and the
// station: each port has a lane of its own that runs one module after the
// other (one, unless it is a station), every run with its own engine,
// worker, port and ISP stage. The lanes share the loaded package, which
// nothing changes once it is loaded, the board and the results file.
#include <atomic>
#include <cstdint>
#include <optional>
#include <string>
#include <functional>
#include <ostream>

#include "cli_options.h"
#include "isp_tool_stage.h"
#include "json_progress.h"
#include "next_module.h"
#include "module_record.h"
#include "package.h"
#include "site_records.h"

namespace vurn {

struct LineSurroundings {
    std::ostream& out;
    std::ostream& err;
    bool inPlace = false;  // the board is rewritten in place (a terminal)
    // True when Ctrl-C or its kin arrived within the given milliseconds.
    std::function<bool(std::uint32_t ms)> waitForInterrupt;
    IspToolStageOptions isp;
    StationWatch watch;  // empty members: the real line
    JsonProgress* json = nullptr;  // --progress json
    SiteRecords* records = nullptr;  // the site's records file; null for none
    RecordSetup record{};            // the records' station, operator, front end
    // --ask-module-id: the next module's label on `port`; nothing once the
    // station stops or input ends. Empty: read from the terminal.
    std::function<std::optional<std::string>(const std::string& port, const std::atomic<bool>& stop)> askModuleId{};
};

// Checks the log directory and the results file, runs every lane, prints the
// end table and returns the exit code: 0 when every module ended with 0,
// otherwise the first other code in port order.
int runProductionLine(const CliOptions& options, const TFirmWare& firmware, const TLineList& lines,
                      LineSurroundings& around);

}  // namespace vurn
