// fault_sim: repeats or extends the random fault runs.
//   fault_sim --seed N [--verbose]         one run, with its plan and log
//   fault_sim --first N --count M          M runs from seed N, a summary
// Exit status: 0 when every run kept the invariants, 1 otherwise, 2 for
// bad arguments.
#include <charconv>
#include <cstring>
#include <iostream>
#include <map>
#include <string>

#include "fault_run.h"

using namespace vurn::fault;

namespace {

bool number(const char* text, std::uint32_t& out) {
    const char* end = text + std::strlen(text);
    const auto [ptr, ec] = std::from_chars(text, end, out);
    return *text != '\0' && ec == std::errc() && ptr == end;
}

int usage(const std::string& why) {
    std::cerr << "fault_sim: " << why << "\nusage: fault_sim --seed N [--verbose] | --first N --count M\n";
    return 2;
}

}  // namespace

int main(int argc, char** argv) {
    std::uint32_t first = 1, count = 1;
    bool verbose = false, haveSeed = false;
    for (int i = 1; i < argc; ++i) {
        const std::string arg = argv[i];
        if (arg == "--verbose") {
            verbose = true;
        } else if ((arg == "--seed" || arg == "--first" || arg == "--count") && i + 1 < argc) {
            std::uint32_t value = 0;
            if (!number(argv[++i], value)) return usage("not a number for " + arg + ": '" + argv[i] + "'");
            if (arg == "--count") count = value;
            else first = value;
            haveSeed |= arg == "--seed";
        } else {
            return usage("unknown argument '" + arg + "'");
        }
    }
    if (haveSeed) count = 1;

    const PackageUnderTest& package = builtinPackage();
    std::map<std::string, int> outcomes;
    std::uint32_t broken = 0;
    std::uint64_t virtualMs = 0;
    for (std::uint32_t k = 0; k < count; ++k) {
        const std::uint32_t seed = first + k;
        const FaultPlan plan = randomPlan(seed, package);
        const RunResult r = runPlan(plan, package);
        ++outcomes[outcomeName(r.outcome)];
        virtualMs += r.elapsedMs;
        if (verbose) {
            for (const auto& line : r.log) std::cout << "  " << line << '\n';
        }
        if (verbose || !r.violations.empty()) {
            std::cout << "seed " << seed << ": " << plan.describe() << "\n  " << outcomeName(r.outcome)
                      << " at step " << int{r.finalStep} << " (failed at " << int{r.failedAtStep} << ") after "
                      << r.elapsedMs << " ms, " << r.framesWritten.size() << " frames\n";
        }
        if (!r.violations.empty()) {
            ++broken;
            for (const auto& v : r.violations) std::cout << "  VIOLATION: " << v << '\n';
            std::cout << "  repeat: " << reproCommand(seed) << '\n';
        }
    }
    std::cout << count << " runs from seed " << first << " over the " << package.name << " package ("
              << package.lines.size() << " lines), " << virtualMs / 1000 << " s of virtual time:";
    for (const auto& [name, n] : outcomes) std::cout << ' ' << name << ' ' << n;
    std::cout << "; " << broken << " broke an invariant\n";
    return broken == 0 ? 0 : 1;
}
