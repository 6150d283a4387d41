#include "cli_options.h"

#include <cctype>
#include <filesystem>

namespace vurn {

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
            const auto v = needValue("--port");
            if (!v) return false;
            out.port = *v;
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
        } else if (arg == "--quiet") {
            out.quiet = true;
        } else if (arg == "--info") {
            out.info = true;
        } else if (arg == "--list-ports") {
            out.listPorts = true;
        } else if (arg == "--help" || arg == "-h") {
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
    return true;
}

std::string cliUsage() {
    return "usage: flashvurn480-cli --port PATH [P=PACKAGE] [--yes | --no] [--log FILE] [--quiet]\n"
           "       flashvurn480-cli --port PATH --info [P=PACKAGE] [--log FILE]\n"
           "       flashvurn480-cli --list-ports\n"
           "  --port PATH   serial port the module is wired to\n"
           "  P=PACKAGE     firmware package file (default: the built-in package)\n"
           "  --yes, --no   answer the confirmation questions without asking\n"
           "  --log FILE    write the full log (every frame in hex) to FILE\n"
           "  --quiet       print only the outcome\n"
           "  --info        ask the module for its version only; print it, the package's\n"
           "                version and what a run would do (exit 0, 3 or 4)\n"
           "  --list-ports  print the serial ports, one a line: path, then what it is\n"
           "exit codes: 0 programmed and ISP stage completed, 1 bad arguments,\n"
           "  2 invalid package, 3 port cannot be opened, 4 no answer from the module,\n"
           "  5 bootloader refused, 6 declined by the user, 7 ISP stage failed,\n"
           "  8 aborted (Ctrl-C, terminal closed, quit or kill), 9 events removed (ISP\n"
           "  stage not run), 10 ISP stage only, 11 internal failure, 12 events not\n"
           "  removed (no answer), 13 the serial line hung up\n";
}

}  // namespace vurn
