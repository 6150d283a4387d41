/*
 * Asks the module for its version and prints it beside the package's, with what a run would do.
 * showModuleInfo polls a ListeningPort until the received bytes hold a reply or the time is up,
 * then passes the digits to moduleInfoText, which needs no port. Empty digits stand for no answer
 * throughout.
 */
#include "module_info.h"

#include <chrono>
#include <cstdio>
#include <thread>

#include "app_messages.h"
#include "escaped_bytes.h"
#include "listening_port.h"
#include "package_origin.h"
#include "run_outcome.h"
#include "version_check.h"

namespace vurn {
namespace {

// The engine's own version step waits as long and asks as often.
constexpr auto kAnswerLimit = std::chrono::milliseconds(5000);
constexpr auto kAskInterval = std::chrono::milliseconds(500);

// Keeps the last two digits of the year and puts 20 in front, so 24 and 2024 give the same text:
// 24, 3, 7 becomes 2024-03-07.
std::string dateText(int year, int month, int day) {
    char text[32];
    std::snprintf(text, sizeof text, "20%02d-%02d-%02d", year % 100, month, day);
    return text;
}

std::string packageLine(const TFirmInfo& package, std::size_t lineCount) {
    return "Package: " + escapedBytes(package.Version) + ", built " +
           dateText(package.Year, package.Month, package.Day) + ", " +
           packageOrigin(package) + ", " +
           std::to_string(lineCount) + " lines\n";
}

const char* const kFlashThenIsp = "program the flash, then run the ISP stage";

}  // namespace

std::string moduleInfoText(const std::string& digits, const TFirmInfo& package, std::size_t lineCount) {
    std::string text;
    // Empty for no answer and also for an answer that does not parse; the Module line tells the
    // two apart, the forecast below treats them alike.
    const auto device = digits.empty() ? std::nullopt : parseVersionDigits(digits);
    const auto packageVersion = packageVersionNumber(package.Version);
    if (digits.empty()) {
        text += "Module:  no answer to the version request within 5 s\n";
    } else if (!device) {
        text += "Module:  answered \"vz" + escapedBytes(digits) + "\", which is not a version\n";
    } else {
        char version[16];
        // The version is counted in hundredths: 105 prints as 1.05, and the padding keeps it from
        // reading 1.5.
        std::snprintf(version, sizeof version, "%d.%02d", device->version / 100, device->version % 100);
        text += std::string("Module:  application ") + version + ", built " +
                dateText(device->year, device->month, device->day) + "\n";
    }
    text += packageLine(package, lineCount);
    // With either version missing there is nothing to compare. Past this block both optionals hold
    // a value, which the dereferences below depend on.
    if (!device || !packageVersion) {
        text += std::string("A run would: ") + kFlashThenIsp + ", without a question (there is no version to compare)";
        return text + "; a module that gives no version may be in its bootloader or not connected.\n";
    }
    const bool newer = packageIsNewer(*packageVersion, package, *device);
    const bool events = eventsMustBeRemoved(*packageVersion, *device);
    text += std::string("A run would: ask first, since the package is ") + (newer ? "newer" : "NOT newer") +
            " than the module's firmware; on Yes ";
    if (events)
        return text + "program the flash and remove the module's stored events (required when leaving 1.00); "
                      "the ISP stage is then left to a second run.\n";
    return text + kFlashThenIsp + ".\n";
}

int showModuleInfo(const std::string& port, const TFirmInfo& package, std::size_t lineCount, std::ostream& out,
                   std::ostream& err, std::ostream* log) {
    std::string digits;
    {
        // The inner block ends the port's life before the report is printed; the early return
        // closes it the same way.
        ListeningPort line(port, log);
        if (!line.open()) {
            err << "Cannot open port " << port
                << (line.lastOpenError().empty() ? "" : ": " + line.lastOpenError()) << std::endl;
            return kExitPortNotOpened;
        }
        using Clock = std::chrono::steady_clock;
        const auto start = Clock::now();
        // Set one interval back so that the first pass asks at once. Later requests are at least
        // 500 ms apart, about ten within the limit.
        auto lastAsked = start - kAskInterval;
        while (Clock::now() - start < kAnswerLimit) {
            // A reply may arrive in pieces, so everything received so far is searched on each
            // pass, before another request goes out.
            digits = versionReplyDigits(line.received());
            if (!digits.empty()) break;
            if (Clock::now() - lastAsked >= kAskInterval) {
                lastAsked = Clock::now();
                line.write(kVersionRequest);
            }
            std::this_thread::sleep_for(std::chrono::milliseconds(20));
        }
    }
    out << "Port:    " << port << "\n" << moduleInfoText(digits, package, lineCount) << std::flush;
    // An answer that is not a version is shown in the report but still ends with kExitNoAnswer.
    const bool usable = !digits.empty() && parseVersionDigits(digits).has_value();
    return usable ? 0 : kExitNoAnswer;
}

}  // namespace vurn
