#pragma once
// The command line of flashvurn480-cli.
#include <optional>
#include <string>
#include <vector>

namespace vurn {

enum class AutoAnswer { Ask, Yes, No };

struct CliOptions {
    std::string port;
    std::string packagePath;  // empty: the built-in package
    AutoAnswer answer = AutoAnswer::Ask;
    std::string logPath;
    bool quiet = false;
    bool info = false;  // report versions and what a run would do; change nothing
    bool help = false;
    bool listPorts = false;  // print the serial ports and end; no run
};

// False with `error` naming the bad argument. A package named with P= must
// exist: on a production line a mistyped path must not quietly flash the
// built-in firmware instead.
bool parseCliOptions(const std::vector<std::string>& args, CliOptions& out, std::string& error);

std::string cliUsage();

}  // namespace vurn
