/*
 * Turns the argument list into a CliOptions in one pass and then judges the combination. The loop
 * cuts an attached value off each argument, matches the rest against the special options and the
 * two tables, and stops at the first fault with its text in `error`. Faults that show only once
 * everything is read, such as options that exclude each other or a missing port, wait until after
 * the loop. There help, the port list and record delivery end the parse before a port is asked
 * for.
 */
#include "cli_options.h"

#include <cctype>
#include <filesystem>

#include "port_name.h"
#include "port_words.h"

namespace vurn {
namespace {

// Options that take one text, given at most once, and options that are a
// switch: a new one is a row.
struct TextOption {
    const char* name;
    // The member the value goes to. While it is empty the option counts as not yet given, so a new
    // row needs a member whose default is the empty string.
    std::string CliOptions::*value;
};
constexpr TextOption kTextOptions[] = {
    {"--log", &CliOptions::logPath},
    {"--log-dir", &CliOptions::logDir},
    {"--results", &CliOptions::resultsPath},
    {"--operator", &CliOptions::operatorName},
    {"--module-id", &CliOptions::moduleId},
    {"--records-server", &CliOptions::recordsServer},
    {"--records-token-file", &CliOptions::recordsTokenFile},
};
struct FlagOption {
    const char* name;
    // Set to true when the switch is given; nothing here sets it back, so repeating a switch
    // changes nothing.
    bool CliOptions::*value;
};
constexpr FlagOption kFlagOptions[] = {
    {"--require-signed", &CliOptions::requireSigned},
    {"--station", &CliOptions::station},
    {"--quiet", &CliOptions::quiet},
    {"--info", &CliOptions::info},
    {"--list-ports", &CliOptions::listPorts},
    {"--ask-module-id", &CliOptions::askModuleId},
    {"--deliver-records", &CliOptions::deliverRecords},
};

// Compares the whole name, so the caller must have cut off any =VALUE first. N is deduced from the
// table, so a new row is searched without another change. Returns a pointer into the static table,
// or nullptr when no row matches.
template <typename Row, std::size_t N>
const Row* findOption(const Row (&rows)[N], const std::string& arg) {
    for (const Row& row : rows)
        if (arg == row.name) return &row;
    return nullptr;
}

// The option that puts the runs on the production line, for the messages.
std::string productionLineCause(const CliOptions& o) {
    // Names one cause even when several apply, the first in this order. The last branch is a
    // fallback, true only when productionLine() holds, so callers test that first.
    return o.station            ? std::string("--station")
           : o.ports.size() > 1 ? std::string("more than one --port")
           : !o.logDir.empty()  ? std::string("--log-dir")
                                : std::string("--results");
}

// Options that exclude each other, whatever else is missing: the fault the
// user must change comes first.
bool checkConflicts(const CliOptions& o, std::string& error) {
    // The order of the tests decides which message the user sees when several conflicts are
    // present.
    if (o.answer == AutoAnswer::IspOnly && o.info) {
        error = "--isp-only runs the ISP stage and --info changes nothing: give one of them";
        return false;
    }
    if (o.progress == ProgressFormat::Json && o.info) {
        error = "--progress json reports a run, and --info makes none: leave --progress out";
        return false;
    }
    // Tested before the production line's own --log rule below, because --log-dir also makes a
    // production line and would otherwise get the advice to give the --log-dir it already has.
    if (!o.logPath.empty() && !o.logDir.empty()) {
        error = "--log and --log-dir exclude each other: --log-dir already keeps each port's full log";
        return false;
    }
    // One label names one module: a second port or a station's next module
    // would carry the same label as the first.
    if (!o.moduleId.empty() && (o.ports.size() > 1 || o.station)) {
        error = "--module-id labels one module: give one --port and no --station (a station asks for each "
                "module's label with --ask-module-id)";
        return false;
    }
    if (o.askModuleId && !o.station) {
        error = "--ask-module-id asks before each module of a station: give --station, or --module-id TEXT for one";
        return false;
    }
    // A single plain run has passed every test that concerns it; the rest applies to the
    // production line.
    if (!o.productionLine()) return true;
    const std::string what = productionLineCause(o);
    // With two ports and --station the message speaks of the second port, although
    // productionLineCause would name --station.
    if (o.info) {
        error = "--info asks one module: give one --port and no " +
                (o.ports.size() > 1 ? std::string("second --port") : what);
        return false;
    }
    // --log-dir cannot be the cause here, since its clash with --log has already returned; what
    // remains is --station, several ports or --results.
    if (!o.logPath.empty()) {
        error = "--log keeps one run's log; with " + what + " give --log-dir DIR for one log per port";
        return false;
    }
    return true;
}

bool checkProductionLine(const CliOptions& o, std::string& error) {
    // Ask is the default, so it stands for none of --yes, --no and --isp-only having been given.
    // Any of the three satisfies the rule.
    if (!o.productionLine() || o.answer != AutoAnswer::Ask) return true;
    error = "with " + productionLineCause(o) + " nobody is asked: give --yes or --no (or --isp-only for the ISP stage alone)";
    return false;
}

bool checkPackage(const std::string& path, std::string& error) {
    // The overloads that take ec report a failed lookup as false instead of throwing, so a path
    // that cannot be examined ends in the "not found" message.
    std::error_code ec;
    if (path.empty()) error = "package file not found: (empty P=)";
    else if (std::filesystem::is_directory(path, ec)) error = "P=" + path + " is a folder, not a package file";
    else if (!std::filesystem::exists(path, ec)) error = "package file not found: " + path;
    else if (!std::filesystem::is_regular_file(path, ec)) error = "P=" + path + " is not a regular file";
    else return true;
    return false;
}

}  // namespace

// `out` is reset first, so nothing from an earlier call survives. After a false return it holds
// whatever was read before the fault and should not be used.
bool parseCliOptions(const std::vector<std::string>& args, CliOptions& out, std::string& error) {
    out = CliOptions{};
    bool answerGiven = false;
    bool others = false;  // any argument but --list-ports and --help
    std::string notDelivery;  // the last argument --deliver-records cannot go with
    for (std::size_t i = 0; i < args.size(); ++i) {
        std::string arg = args[i];
        // --port=PATH as --port PATH; only for options, never for P=.
        std::optional<std::string> attached;
        if (arg.rfind("--", 0) == 0)
            if (const auto eq = arg.find('='); eq != std::string::npos) {
                // Cut at the first equals sign, so the value may contain others: --log=a=b gives
                // the option --log and the value a=b.
                attached = arg.substr(eq + 1);
                arg.resize(eq);
            }
        // Yields the attached text or else takes the next argument, advancing i so that the loop
        // does not read it again as an option. Call it once per option. On nullopt `error` is
        // already set.
        const auto value = [&]() -> std::optional<std::string> {
            std::string v;
            if (attached) v = *attached;
            else if (i + 1 < args.size()) v = args[++i];
            // Another option in its place: `--log --quiet` must not log into
            // a file named --quiet.
            if (v.empty() || (!attached && v.rfind("--", 0) == 0)) {
                error = arg + " needs a value" + (v.empty() ? std::string() : " (" + v + " is an option)");
                return std::nullopt;
            }
            return v;
        };
        // For options without a value: true when nothing was attached, otherwise false with
        // `error` set, as for --quiet=1.
        const auto flag = [&] {
            if (attached) error = arg + " takes no value";
            return !attached;
        };
        // Values taken by value() never reach this test, so only options and P= arguments count as
        // others.
        if (arg != "--list-ports" && arg != "--help" && arg != "-h" && arg != "/?") others = true;
        if (arg != "--deliver-records" && arg != "--records-server" && arg != "--records-token-file" &&
            arg != "--help" && arg != "-h" && arg != "/?")
            notDelivery = arg;
        if (arg == "--port") {
            auto v = value();
            if (!v) return false;
            // Done before the comparison with earlier ports, so that a port given once by number
            // and once by the name comPortForNumber returns is recognised as the same.
            if (const auto com = comPortForNumber(*v)) v = com;
            for (const std::string& earlier : out.ports)
                if (earlier == *v) {
                    error = "--port " + *v + " is given twice: two runs cannot share one port";
                    return false;
                }
            // `port` repeats the first entry of `ports`, for the code that handles a single run.
            if (out.ports.empty()) out.port = *v;
            out.ports.push_back(*v);
        } else if (const TextOption* option = findOption(kTextOptions, arg)) {
            const auto v = value();
            if (!v) return false;
            std::string& target = out.*(option->value);
            // The same value given twice is refused too, not just two different ones.
            if (!target.empty()) {
                error = arg + " is given twice (" + target + " and " + *v + ")";
                return false;
            }
            target = *v;
        } else if (arg == "--trust") {
            const auto v = value();
            if (!v) return false;
            // May be repeated; the keys are kept in the order given.
            out.trustedKeys.push_back(*v);
        } else if (arg == "--progress") {
            const auto v = value();
            if (!v) return false;
            if (*v != "json" && *v != "text") {
                error = "--progress takes json or text, not " + *v;
                return false;
            }
            // Repeating --progress is allowed and the last one counts.
            out.progress = *v == "json" ? ProgressFormat::Json : ProgressFormat::Text;
        } else if (arg == "--yes" || arg == "--no" || arg == "--isp-only") {
            if (!flag()) return false;
            const AutoAnswer a = arg == "--yes" ? AutoAnswer::Yes : arg == "--no" ? AutoAnswer::No : AutoAnswer::IspOnly;
            // out.answer starts as Ask, which differs from each of the three answers, so without
            // answerGiven the first one would already look like a conflict. Giving the same answer
            // twice passes.
            if (answerGiven && out.answer != a) {
                error = a == AutoAnswer::IspOnly || out.answer == AutoAnswer::IspOnly
                            ? "--isp-only answers the questions itself (No to the version, Yes to "
                              "\"Programming ISP?\"): leave out --yes and --no"
                            : "--yes and --no exclude each other";
                return false;
            }
            answerGiven = true;
            out.answer = a;
        } else if (const FlagOption* option = findOption(kFlagOptions, arg)) {
            if (!flag()) return false;
            out.*(option->value) = true;
        } else if (arg == "--help" || arg == "-h" || arg == "/?") {
            // Help does not end the loop: a faulty argument before or after it still makes the
            // parse fail.
            if (!flag()) return false;
            out.help = true;
        } else if (arg.size() >= 2 && std::toupper(static_cast<unsigned char>(arg[0])) == 'P' && arg[1] == '=') {
            const std::string path = arg.substr(2);
            if (!out.packagePath.empty()) {
                error = "P= is given twice (" + out.packagePath + " and " + path + "): name one package";
                return false;
            }
            // Checked during the pass, so a bad package path is reported ahead of a missing port
            // or an option conflict. Since an empty path fails, packagePath stays empty only when
            // no P= was given.
            if (!checkPackage(path, error)) return false;
            out.packagePath = path;
        } else {
            // For an option the attached value is already gone: --foo=1 is reported as --foo.
            error = "unknown argument: " + arg;
            return false;
        }
    }
    // Help wins over the modes below and needs no port.
    if (out.help) return true;
    if (out.listPorts) {
        // --help has returned above, so `others` being false leaves --list-ports, possibly
        // repeated, as the sole argument.
        if (!others) return true;
        error = "--list-ports lists the serial ports and runs nothing: give it alone";
        return false;
    }
    if (out.deliverRecords) {
        // Returns before the port test, since delivery makes no run. Otherwise the message names
        // the last argument that does not belong.
        if (notDelivery.empty()) return true;
        error = "--deliver-records sends the records that wait and runs nothing: give it alone, or with "
                "--records-server and --records-token-file (not " + notDelivery + ")";
        return false;
    }
    // value() refuses empty text, so an empty port means that no --port was given.
    if (out.port.empty()) {
        error = std::string("--port ") + helpPortWords().placeholder + " is required";
        return false;
    }
    // The second check runs only if the first passes, so with --station and --log but no answer
    // the user hears about --log first.
    return checkConflicts(out, error) && checkProductionLine(out, error);
}

std::string answeredBy(AutoAnswer answer) {
    switch (answer) {
        case AutoAnswer::Yes: return "--yes";
        case AutoAnswer::No: return "--no";
        case AutoAnswer::IspOnly: return "--isp-only";
        // Ask leaves the switch for "user" below. With no default label, a compiler that warns
        // about unhandled enum values can point here when AutoAnswer grows.
        case AutoAnswer::Ask: break;
    }
    return "user";
}

// The port's placeholder, meaning and example come from helpPortWords, while the rest is fixed
// text. A row added to the option tables does not appear here by itself, so its line must be
// written by hand.
std::string cliUsage() {
    const PortWords& port = helpPortWords();
    // As a std::string it lets + join it to the literal on its left.
    const std::string p = port.placeholder;
    return "usage: flashvurn480-cli --port " + p + " [P=PACKAGE] [--yes | --no | --isp-only] [--log FILE]\n"
           "                        [--quiet] [--progress json] [--trust KEY.pem ...] [--require-signed]\n"
           "       flashvurn480-cli --port " + p + " [--port " + p + " ...] (--yes | --no | --isp-only)\n"
           "                        [P=PACKAGE] [--log-dir DIR] [--results FILE] [--station [--ask-module-id]]\n"
           "       (any run: [--operator NAME]; one port: [--module-id TEXT])\n"
           "       flashvurn480-cli --port " + p + " --info [P=PACKAGE] [--log FILE]\n"
           "       flashvurn480-cli --deliver-records [--records-server URL --records-token-file F]\n"
           "       flashvurn480-cli --list-ports | --version | --help\n"
           "  --port " + p + "   " + port.meaning + "\n"
           "  P=PACKAGE     firmware package file (default: the built-in package)\n"
           "  --yes, --no   answer the confirmation questions without asking\n"
           "  --isp-only    run the ISP stage alone, as No to the version question and\n"
           "                Yes to \"Programming ISP?\" do; a module that gives no version\n"
           "                is left as it is\n"
           "  --log FILE    write the full log (every frame in hex) to FILE\n"
           "  --quiet       print only the outcome\n"
           "  --progress json  one JSON object a line on stdout for every step, percent,\n"
           "                question and answer, and the module's record at the end\n"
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
           "  --ask-module-id  station: read each module's label (a barcode scanner types\n"
           "                   like a keyboard) from the terminal before it is programmed\n"
           "  --module-id TEXT the module's label in its record (one port only)\n"
           "  --operator NAME  the operator in each record (default: records.conf's\n"
           "                   operator, else the login name)\n"
           "  records: with `file` set in records.conf every run appends its record there;\n"
           "  with `server` set the records go on to the records service; see docs/records.md\n"
           "  --records-server URL      the records service (over records.conf's server)\n"
           "  --records-token-file F    the station's token for it (over token-file)\n"
           "  --deliver-records  send the records that wait for the records service, then\n"
           "                   end: 0 when none waits any more, 14 when some still wait\n"
           "  an option's value may also follow an equals sign: --port=" + port.example + "\n"
           "exit codes: 0 programmed and ISP stage completed, 1 bad arguments,\n"
           "  2 invalid package or signature, 3 port cannot be opened, 4 no answer from\n"
           "  the module, 5 bootloader refused, 6 declined by the user, 7 ISP stage failed,\n"
           "  8 aborted (Ctrl-C, terminal closed, quit or kill), 9 events removed (ISP\n"
           "  stage not run), 10 ISP stage only, 11 internal failure, 12 events not\n"
           "  removed (no answer), 13 the serial line hung up, 14 records still wait for\n"
           "  the records service (--deliver-records); with several ports the\n"
           "  first non-zero code in port order\n";
}

}  // namespace vurn
