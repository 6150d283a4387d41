#pragma once
// The command line of flashvurn480-cli.
#include <optional>
#include <string>
#include <vector>

namespace vurn {

// IspOnly: No to the version question, then Yes to "Programming ISP?", as
// a user of the wizard runs the ISP stage alone.
enum class AutoAnswer { Ask, Yes, No, IspOnly };

// How the progress of a run is told: lines for people, or one JSON object a
// line on standard output for a program that drives the command line.
enum class ProgressFormat { Text, Json };

struct CliOptions {
    std::string port;                // the first --port
    std::vector<std::string> ports;  // every --port, in the order given
    std::string packagePath;  // empty: the built-in package
    std::vector<std::string> trustedKeys;  // every --trust, besides the trusted-keys folders
    bool requireSigned = false;            // refuse a package without a signature
    AutoAnswer answer = AutoAnswer::Ask;
    std::string logPath;
    bool quiet = false;
    ProgressFormat progress = ProgressFormat::Text;
    bool info = false;  // report versions and what a run would do; change nothing
    bool help = false;
    bool listPorts = false;  // print the serial ports and end; no run
    // The production line: one full log per port in this directory, one
    // record per module appended to the results file, and the station that
    // waits for the next module on each port.
    std::string logDir;
    std::string resultsPath;
    bool station = false;
    // What each record says besides the run's own facts (docs/records.md).
    std::string operatorName;  // "" for the site setting's, else the login name
    std::string moduleId;      // the module's label, one port only; "" for none
    bool askModuleId = false;  // station: read each module's label from the terminal first
    // The records service, over records.conf's `server` and `token-file`.
    std::string recordsServer;
    std::string recordsTokenFile;
    bool deliverRecords = false;  // send what waits for the records service and end; no run

    // More than one port or any of the three above: the runs go through the
    // production line's board instead of the single run's step lines.
    bool productionLine() const { return ports.size() > 1 || station || !logDir.empty() || !resultsPath.empty(); }
};

// False with `error` naming the bad argument. A package named with P= must
// exist: on a production line a mistyped path must not quietly flash the
// built-in firmware instead. Value options take `--opt VALUE` and
// `--opt=VALUE` alike. Of several faults the one that the user must change
// is named, not the one a later fix would make moot: options that exclude
// each other come before an answer that is missing.
bool parseCliOptions(const std::vector<std::string>& args, CliOptions& out, std::string& error);

std::string cliUsage();

// Who answers the questions: the option ("--yes", "--no", "--isp-only") or
// "user".
std::string answeredBy(AutoAnswer answer);

}  // namespace vurn
