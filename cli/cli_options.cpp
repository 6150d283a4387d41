#include "cli_options.h"

#include <cctype>
#include <filesystem>

#include "port_name.h"

namespace vurn {
namespace {

// The options that make no sense together with several ports or a station.
bool checkProductionLine(const CliOptions& o, std::string& error) {
    if (!o.logPath.empty() && !o.logDir.empty()) {
        error = "--log and --log-dir exclude each other: --log-dir already keeps each port's full log";
        return false;
    }
    if (!o.productionLine()) return true;
    const std::string what = o.station             ? std::string("--station")
                             : o.ports.size() > 1  ? std::string("more than one --port")
                             : !o.logDir.empty()   ? std::string("--log-dir")
                                                   : std::string("--results");
    if (o.answer == AutoAnswer::Ask) {
        error = "with " + what + " nobody is asked: give --yes or --no";
        return false;
    }
    if (o.info) {
        error = "--info asks one module: give one --port and no --station";
        return false;
    }
    if (!o.logPath.empty()) {
        error = "--log keeps one run's log; with " + what + " give --log-dir DIR for one log per port";
        return false;
    }
    return true;
}

}  // namespace

bool parseCliOptions(const std::vector<std::string>& args, CliOptions& out, std::string& error) {
    out = CliOptions{};
    bool answerGiven = false;
    for (std::size_t i = 0; i < args.size(); ++i) {
        const std::string& arg = args[i];
        const auto needValue = [&](const char* name) -> std::optional<std::string> {
            if (i + 1 >= args.size() || args[i + 1].empty()) {
                error = std::string(name) + " needs a value";
                return std::nullopt;
            }
            return args[++i];
        };
        if (arg == "--port") {
            auto v = needValue("--port");
            if (!v) return false;
            if (const auto com = comPortForNumber(*v)) v = com;
            for (const std::string& earlier : out.ports)
                if (earlier == *v) {
                    error = "--port " + *v + " is given twice: two runs cannot share one port";
                    return false;
                }
            if (out.ports.empty()) out.port = *v;
            out.ports.push_back(*v);
        } else if (arg == "--log") {
            const auto v = needValue("--log");
            if (!v) return false;
            out.logPath = *v;
        } else if (arg == "--yes" || arg == "--no") {
            const AutoAnswer a = arg == "--yes" ? AutoAnswer::Yes : AutoAnswer::No;
            if (answerGiven && out.answer != a) {
                error = "--yes and --no exclude each other";
                return false;
            }
            answerGiven = true;
            out.answer = a;
        } else if (arg == "--log-dir") {
            const auto v = needValue("--log-dir");
            if (!v) return false;
            out.logDir = *v;
        } else if (arg == "--results") {
            const auto v = needValue("--results");
            if (!v) return false;
            out.resultsPath = *v;
        } else if (arg == "--trust") {
            const auto v = needValue("--trust");
            if (!v) return false;
            out.trustedKeys.push_back(*v);
        } else if (arg == "--require-signed") {
            out.requireSigned = true;
        } else if (arg == "--station") {
            out.station = true;
        } else if (arg == "--quiet") {
            out.quiet = true;
        } else if (arg == "--info") {
            out.info = true;
        } else if (arg == "--list-ports") {
            out.listPorts = true;
        } else if (arg == "--help" || arg == "-h" || arg == "/?") {
            out.help = true;
        } else if (arg.size() >= 2 && std::toupper(static_cast<unsigned char>(arg[0])) == 'P' && arg[1] == '=') {
            const std::string path = arg.substr(2);
            std::error_code ec;
            if (path.empty() || !std::filesystem::is_regular_file(path, ec)) {
                error = "package file not found: " + (path.empty() ? std::string("(empty P=)") : path);
                return false;
            }
            out.packagePath = path;
        } else {
            error = "unknown argument: " + arg;
            return false;
        }
    }
    if (!out.help && !out.listPorts && out.port.empty()) {
        error = "--port PATH is required";
        return false;
    }
    return checkProductionLine(out, error);
}

std::string cliUsage() {
    return "usage: flashvurn480-cli --port PATH [P=PACKAGE] [--yes | --no] [--log FILE] [--quiet]\n"
           "                        [--trust KEY.pem ...] [--require-signed]\n"
           "       flashvurn480-cli --port PATH [--port PATH ...] (--yes | --no) [P=PACKAGE]\n"
           "                        [--log-dir DIR] [--results FILE] [--station]\n"
           "       flashvurn480-cli --port PATH --info [P=PACKAGE] [--log FILE]\n"
           "       flashvurn480-cli --list-ports | --version | --help\n"
           "  --port PATH   serial port the module is wired to (a number n: COMn)\n"
           "  P=PACKAGE     firmware package file (default: the built-in package)\n"
           "  --yes, --no   answer the confirmation questions without asking\n"
           "  --log FILE    write the full log (every frame in hex) to FILE\n"
           "  --quiet       print only the outcome\n"
           "  --info        ask the module for its version only; print it, the package's\n"
           "                version and what a run would do (exit 0, 3 or 4)\n"
           "  --list-ports  print the serial ports, one a line: path, then what it is\n"
           "  --trust KEY.pem   also trust this public key for the package's signature\n"
           "                    (PACKAGE.sig), besides the trusted-keys folders\n"
           "  --require-signed  refuse a package that is not signed by a trusted key\n"
           "  --version     print the program's name and version\n"
           "  --help, /?    print this help\n"
           "  --port given more than once: one run per port at the same time\n"
           "  --log-dir DIR    one full log per port in DIR, appended to\n"
           "  --results FILE   one JSON line per module programmed, appended to FILE\n"
           "  --station        after each module, wait on its port for the next one and\n"
           "                   program it; Ctrl-C ends the station\n"
           "exit codes: 0 programmed and ISP stage completed, 1 bad arguments,\n"
           "  2 invalid package or signature, 3 port cannot be opened, 4 no answer from\n"
           "  the module, 5 bootloader refused, 6 declined by the user, 7 ISP stage failed,\n"
           "  8 aborted (Ctrl-C, terminal closed, quit or kill), 9 events removed (ISP\n"
           "  stage not run), 10 ISP stage only, 11 internal failure, 12 events not\n"
           "  removed (no answer), 13 the serial line hung up; with several ports the\n"
           "  first non-zero code in port order\n";
}

}  // namespace vurn
