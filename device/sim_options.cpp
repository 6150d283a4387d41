/*
 * Turns the command line into one settings record per module. A first pass applies the options
 * ahead of any --module and sets the arguments of each section aside unread. The common record is
 * then copied for each module, with its paths numbered when there are several, and each section is
 * read on top of its module's copy. Both passes go through readModuleOption(), so a per-module
 * option added there works in either place. Failures come back as a result value, with the message
 * in the caller's error string.
 */
#include "sim_options.h"

#include "number_text.h"

#include <map>

namespace vurn {

// The defaults and limits in this text are typed by hand, including the 256 that matches
// kMaxModules, so a change to one of them in the code has to be repeated here.
std::string simUsage() {
    return "usage: vurn480-sim [options] [--module K [options]]...\n"
           "  --modules N             serve N modules, each on its own pseudo-terminal (default 1,\n"
           "                          at most 256); with several, the paths given to --link,\n"
           "                          --flash-out and --report get the module's number: PATH-K\n"
           "  --module K              the options up to the next --module are module K's alone\n"
           "                          (from 1), on top of those given before the first --module\n"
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
           "  --exit-after-isp        end once the ISP stage is over (on every module)\n"
           "  --seed N                seed of the fault choices and noise\n"
           "  --fault KIND[:N][=V]    drop, bit6, bit7, late, noise, flood, hangup, silent (repeatable)\n"
           "Prints the slave's path on its first line, one line per module in order;\n"
           "runs until killed.\n";
}

std::string numberedPath(const std::string& path, std::uint32_t number) {
    // In "/tmp/a.b/vurn" the last dot lies before nameStart, in a directory's name, so the number
    // goes at the very end. With several extensions the last one alone stays behind the number:
    // "a.tar.gz" gives "a.tar-3.gz".
    const auto slash = path.rfind('/');
    const auto nameStart = slash == std::string::npos ? 0 : slash + 1;
    auto dot = path.rfind('.');
    // A leading dot names a hidden file rather than starting an extension.
    if (dot == std::string::npos || dot <= nameStart) dot = path.size();
    return path.substr(0, dot) + "-" + std::to_string(number) + path.substr(dot);
}

namespace {

// Walks the arguments; a reader of values that names the option it serves.
class ArgReader {
public:
    // Keeps references, so the argument list and the error string must outlive the reader.
    ArgReader(const std::vector<std::string>& args, std::string& error) : args_(args), error_(error) {}

    bool done() const { return i_ >= args_.size(); }
    const std::string& current() const { return args_[i_]; }
    void next() { ++i_; }

    // Takes the next argument as it stands, even one that begins with dashes, and leaves the
    // reader on it; the loop's next() then moves to the following option.
    bool value(std::string& v) {
        if (i_ + 1 >= args_.size()) {
            error_ = current() + " needs a value";
            return false;
        }
        v = args_[++i_];
        return true;
    }
    bool number(std::uint32_t& n, std::uint32_t min, std::uint32_t max) {
        // value() moves current() on to the value, so the option's name is kept here for the
        // message.
        const std::string option = current();
        std::string v;
        if (!value(v)) return false;
        // Both bounds are allowed values.
        if (!parseDecimal(v, n) || n < min || n > max) {
            error_ = option + ": \"" + v + "\" is not a whole number from " + std::to_string(min) + " to " +
                     std::to_string(max);
            return false;
        }
        return true;
    }

private:
    const std::vector<std::string>& args_;
    std::string& error_;
    std::size_t i_ = 0;
};

// Failed means the error text is already set. NotMine leaves both the reader and the error as they
// were, so the caller words its own message.
enum class Taken { Yes, NotMine, Failed };

// One option that a single module may have on its own.
Taken readModuleOption(ArgReader& in, ModuleOptions& o, std::string& error) {
    const std::string a = in.current();
    const auto ok = [](bool read) { return read ? Taken::Yes : Taken::Failed; };
    std::string v;
    if (a == "--link") return ok(in.value(o.link));
    if (a == "--flash-out") return ok(in.value(o.flashOut));
    if (a == "--report") return ok(in.value(o.report));
    if (a == "--app-version") {
        if (!in.value(v)) return Taken::Failed;
        // Checked before it is stored, so a rejected version does not reach the settings.
        if (!validAppVersion(v)) {
            error = "--app-version: \"" + v + "\" is not VVVDDMMYY (nine digits, a real day and month)";
            return Taken::Failed;
        }
        o.module.appVersion = v;
        return Taken::Yes;
    }
    if (a == "--app-silent") {
        o.module.appSilent = true;
        return Taken::Yes;
    }
    if (a == "--boot-answers-presence") {
        o.module.bootAnswersPresence = true;
        return Taken::Yes;
    }
    if (a == "--boot-status") {
        if (!in.value(v)) return Taken::Failed;
        if (!parseHexByte(v, o.module.bootStatus)) {
            error = "--boot-status: \"" + v + "\" is not one hex byte";
            return Taken::Failed;
        }
        return Taken::Yes;
    }
    // The upper bound is ten minutes.
    if (a == "--erase-ms") return ok(in.number(o.module.eraseMs, 0, 600000));
    if (a == "--flash-size") return ok(in.number(o.module.flashSize, 1, kMaxFlashSize));
    if (a == "--events") return ok(in.number(o.module.storedEvents, 0, 0xFFFFFFFFu));
    if (a == "--isp-outcome") {
        if (!in.value(v)) return Taken::Failed;
        if (!parseIspOutcome(v, o.module.ispOutcome)) {
            error = "--isp-outcome: \"" + v + "\" is not completed, same-version, no-communication or programming-error";
            return Taken::Failed;
        }
        return Taken::Yes;
    }
    // Zero is refused because a paceBaud of 0 is how the module knows an unpaced line. The top
    // value gives 1000 ns a byte.
    if (a == "--pace") return ok(in.number(o.module.paceBaud, 1, 10000000));
    if (a == "--whole-replies") {
        o.module.wholeReplies = true;
        return Taken::Yes;
    }
    if (a == "--frame-gap-ms") return ok(in.number(o.module.frameGapMs, 0, 600000));
    if (a == "--seed") return ok(in.number(o.module.seed, 0, 0xFFFFFFFFu));
    if (a == "--fault") {
        if (!in.value(v)) return Taken::Failed;
        FaultSpec f;
        if (!parseFaultSpec(v, f, error)) {
            error = "--fault: " + error;
            return Taken::Failed;
        }
        // Faults add up where other options overwrite: a module's section extends the list copied
        // from the common options and cannot empty it.
        o.module.faults.push_back(f);
        return Taken::Yes;
    }
    return Taken::NotMine;
}

// Two modules writing one file would leave only the last one's.
bool pathsDistinct(const std::vector<ModuleOptions>& modules, std::string& error) {
    // Each of the three options gets a map of its own, from path to the number of the first module
    // that uses it.
    for (const auto pick : {&ModuleOptions::link, &ModuleOptions::flashOut, &ModuleOptions::report}) {
        std::map<std::string, std::size_t> owner;
        for (std::size_t k = 0; k < modules.size(); ++k) {
            const std::string& path = modules[k].*pick;
            if (path.empty()) continue;
            // emplace() keeps the entry already there when the path is taken, so `at` names the
            // earlier module in the message.
            const auto [at, fresh] = owner.emplace(path, k + 1);
            if (!fresh) {
                error = "modules " + std::to_string(at->second) + " and " + std::to_string(k + 1) + " both use " +
                        path + "; give each module a path of its own";
                return false;
            }
        }
    }
    return true;
}

}  // namespace

bool parseSimOptions(const std::vector<std::string>& args, SimOptions& out, std::string& error) {
    // Built aside and moved to `out` at the very end, so a failed parse leaves the caller's
    // options unchanged.
    SimOptions o;
    ArgReader in(args, error);
    // Each module's own arguments, kept until every common option is known.
    std::map<std::uint32_t, std::vector<std::string>> sections;
    // Points into the map; std::map does not move its elements when others are added, so it stays
    // valid.
    std::vector<std::string>* section = nullptr;
    for (; !in.done(); in.next()) {
        const std::string& a = in.current();
        if (a == "--module") {
            std::uint32_t k = 0;
            if (!in.number(k, 1, kMaxModules)) return false;
            if (sections.count(k) != 0) {
                error = "--module " + std::to_string(k) + " is given twice; put all its options in one section";
                return false;
            }
            section = &sections[k];
        } else if (section != nullptr) {
            // Not judged yet: an unknown or misplaced option here is reported when the sections
            // are read.
            section->push_back(a);
        } else if (a == "--help" || a == "-h") {
            // Parsing goes on after this, so a bad argument elsewhere still makes the call fail.
            o.help = true;
        } else if (a == "--exit-after-isp") {
            o.exitAfterIsp = true;
        } else if (a == "--modules") {
            if (!in.number(o.moduleCount, 1, kMaxModules)) return false;
        } else {
            const Taken taken = readModuleOption(in, o, error);
            if (taken == Taken::Failed) return false;
            if (taken == Taken::NotMine) {
                error = "unknown argument \"" + a + "\"";
                return false;
            }
        }
    }
    for (std::uint32_t k = 1; k <= o.moduleCount; ++k) {
        // Copies just the ModuleOptions part of `o`, so a module's record holds no module count or
        // list.
        ModuleOptions m = o;
        if (o.moduleCount > 1) {
            // An empty path means the option was not given and has to stay empty, or it would turn
            // into "-1".
            for (auto* path : {&m.link, &m.flashOut, &m.report})
                if (!path->empty()) *path = numberedPath(*path, k);
        }
        o.modules.push_back(std::move(m));
    }
    for (const auto& [k, own] : sections) {
        const std::string where = "--module " + std::to_string(k);
        // Must come before the modules[k - 1] below, which would otherwise index past the end:
        // "--modules 2 --module 3" stops here.
        if (k > o.moduleCount) {
            error = where + ": there are only " + std::to_string(o.moduleCount) + " module(s); raise --modules";
            return false;
        }
        ArgReader sectionIn(own, error);
        for (; !sectionIn.done(); sectionIn.next()) {
            const std::string& a = sectionIn.current();
            // The paths were numbered before this, so one given in a section is used exactly as
            // written.
            const Taken taken = readModuleOption(sectionIn, o.modules[k - 1], error);
            if (taken == Taken::NotMine) {
                const bool common = a == "--modules" || a == "--exit-after-isp" || a == "--help" || a == "-h";
                error = common ? a + " is for the whole simulator; give it before the first --module"
                               : "unknown argument \"" + a + "\"";
            }
            if (taken != Taken::Yes) {
                // Puts the section in front of either kind of failure, as in "--module 2: --link
                // needs a value".
                error = where + ": " + error;
                return false;
            }
        }
    }
    // Has to wait for the sections, since a module's own path can meet a numbered one: with two
    // modules, a common --link /tmp/v and --link /tmp/v-1 for module 2 clash.
    if (!pathsDistinct(o.modules, error)) return false;
    out = std::move(o);
    return true;
}

}  // namespace vurn
