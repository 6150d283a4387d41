#include "sim_options.h"

#include "number_text.h"

namespace vurn {

std::string simUsage() {
    return "usage: vurn480-sim [options]\n"
           "  --link PATH             symlink PATH to the slave device (a symlink there is replaced)\n"
           "  --app-version VVVDDMMYY application version and build date (default 124010125)\n"
           "  --app-silent            the application does not answer the version request\n"
           "  --boot-status HEX       status byte of the bootloader's version reply (default 0F)\n"
           "  --boot-answers-presence the bootloader also answers a repeated presence request\n"
           "                          (default: it answers boot frames only)\n"
           "  --erase-ms N            time the erase takes (default 500)\n"
           "  --flash-size BYTES      flash size (default 1048576)\n"
           "  --events N              events stored in the application (default 12)\n"
           "  --isp-outcome NAME      completed, same-version, no-communication, programming-error\n"
           "  --pace BAUD             hold each byte for 10 bit times at BAUD, both ways\n"
           "  --whole-replies         with --pace, write each reply in one piece once its wire\n"
           "                          time has passed (default: each byte when it is due)\n"
           "  --frame-gap-ms N        drop a half-received message after N ms of silence (default 500)\n"
           "  --flash-out FILE.hex    write the programmed flash as Intel HEX on exit\n"
           "  --report FILE           one JSON object per line for every event\n"
           "  --exit-after-isp        end once the ISP stage is over\n"
           "  --seed N                seed of the fault choices and noise\n"
           "  --fault KIND[:N][=V]    drop, bit6, bit7, late, noise, flood, hangup, silent (repeatable)\n"
           "Prints the slave's path on its first line; runs until killed.\n";
}

bool parseSimOptions(const std::vector<std::string>& args, SimOptions& out, std::string& error) {
    SimOptions o;
    for (std::size_t i = 0; i < args.size(); ++i) {
        const std::string& a = args[i];
        auto value = [&](std::string& v) {
            if (i + 1 >= args.size()) {
                error = a + " needs a value";
                return false;
            }
            v = args[++i];
            return true;
        };
        auto number = [&](std::uint32_t& n, std::uint32_t min, std::uint32_t max) {
            std::string v;
            if (!value(v)) return false;
            if (!parseDecimal(v, n) || n < min || n > max) {
                error = a + ": \"" + v + "\" is not a whole number from " + std::to_string(min) + " to " +
                        std::to_string(max);
                return false;
            }
            return true;
        };
        std::string v;
        if (a == "--help" || a == "-h") {
            o.help = true;
        } else if (a == "--link") {
            if (!value(o.link)) return false;
        } else if (a == "--flash-out") {
            if (!value(o.flashOut)) return false;
        } else if (a == "--report") {
            if (!value(o.report)) return false;
        } else if (a == "--app-version") {
            if (!value(v)) return false;
            if (!validAppVersion(v)) {
                error = "--app-version: \"" + v + "\" is not VVVDDMMYY (nine digits, a real day and month)";
                return false;
            }
            o.module.appVersion = v;
        } else if (a == "--app-silent") {
            o.module.appSilent = true;
        } else if (a == "--boot-answers-presence") {
            o.module.bootAnswersPresence = true;
        } else if (a == "--boot-status") {
            if (!value(v)) return false;
            if (!parseHexByte(v, o.module.bootStatus)) {
                error = "--boot-status: \"" + v + "\" is not one hex byte";
                return false;
            }
        } else if (a == "--erase-ms") {
            if (!number(o.module.eraseMs, 0, 600000)) return false;
        } else if (a == "--flash-size") {
            if (!number(o.module.flashSize, 1, kMaxFlashSize)) return false;
        } else if (a == "--events") {
            if (!number(o.module.storedEvents, 0, 0xFFFFFFFFu)) return false;
        } else if (a == "--isp-outcome") {
            if (!value(v)) return false;
            if (!parseIspOutcome(v, o.module.ispOutcome)) {
                error = "--isp-outcome: \"" + v +
                        "\" is not completed, same-version, no-communication or programming-error";
                return false;
            }
        } else if (a == "--pace") {
            if (!number(o.module.paceBaud, 1, 10000000)) return false;
        } else if (a == "--whole-replies") {
            o.module.wholeReplies = true;
        } else if (a == "--frame-gap-ms") {
            if (!number(o.module.frameGapMs, 0, 600000)) return false;
        } else if (a == "--exit-after-isp") {
            o.exitAfterIsp = true;
        } else if (a == "--seed") {
            if (!number(o.module.seed, 0, 0xFFFFFFFFu)) return false;
        } else if (a == "--fault") {
            if (!value(v)) return false;
            FaultSpec f;
            if (!parseFaultSpec(v, f, error)) {
                error = "--fault: " + error;
                return false;
            }
            o.module.faults.push_back(f);
        } else {
            error = "unknown argument \"" + a + "\"";
            return false;
        }
    }
    out = std::move(o);
    return true;
}

}  // namespace vurn
