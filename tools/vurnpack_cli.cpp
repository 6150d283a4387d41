#include "vurnpack_cli.h"

#include "package_builder.h"
#include "scrambler.h"

#include <algorithm>
#include <cerrno>
#include <charconv>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <optional>
#include <random>

namespace vurn {
namespace {

constexpr int kOk = 0;
constexpr int kInvalid = 1;
constexpr int kUsage = 2;
constexpr int kUnreadable = 2;

const char* const kUsageText =
    "usage:\n"
    "  vurnpack build --version TEXT --build-time SECONDS [--device-type 0F]\n"
    "                 [--line-size N] [--seed N] INPUT.hex -o OUTPUT\n"
    "  vurnpack info PACKAGE | --builtin\n"
    "  vurnpack dump PACKAGE | --builtin -o OUT.hex\n"
    "exit codes: 0 done, 1 invalid input, 2 wrong usage or a file that cannot be read or written\n";

int usageError(std::ostream& err, const std::string& why) {
    err << "vurnpack: " << why << '\n' << kUsageText;
    return kUsage;
}

template <typename T>
bool parseNumber(const std::string& text, T& value) {
    const char* last = text.data() + text.size();
    const auto [ptr, ec] = std::from_chars(text.data(), last, value, 10);
    return !text.empty() && ec == std::errc() && ptr == last;
}

// Options of the form "--name value", and the remaining plain arguments.
struct Args {
    std::vector<std::pair<std::string, std::string>> options;
    std::vector<std::string> plain;
    bool builtin = false;

    std::optional<std::string> get(const std::string& name) const {
        for (const auto& [n, v] : options)
            if (n == name) return v;
        return std::nullopt;
    }
};

// Fails with a message for an option not in `known`, one without its value, or
// one given twice.
bool splitArgs(const std::vector<std::string>& args, const std::vector<std::string>& known, Args& out,
               std::string& why) {
    for (std::size_t i = 1; i < args.size(); ++i) {
        const std::string& a = args[i];
        if (a == "--builtin") {
            out.builtin = true;
            continue;
        }
        if (a.size() > 1 && a[0] == '-') {
            if (std::find(known.begin(), known.end(), a) == known.end()) {
                why = "unknown option " + a;
                return false;
            }
            if (i + 1 >= args.size()) {
                why = "option " + a + " needs a value";
                return false;
            }
            if (out.get(a)) {
                why = "option " + a + " given twice";
                return false;
            }
            out.options.emplace_back(a, args[++i]);
            continue;
        }
        out.plain.push_back(a);
    }
    return true;
}

// Written beside the target and renamed, so a failed run never leaves a
// half-written package behind under the name asked for.
bool writeFile(const std::string& path, const std::string& bytes, std::ostream& err) {
    const std::string temp = path + ".part";
    {
        std::ofstream out(temp, std::ios::binary | std::ios::trunc);
        if (!out) {
            err << "vurnpack: cannot write " << temp << ": " << std::strerror(errno) << '\n';
            return false;
        }
        out.write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
        if (!out.flush()) {
            err << "vurnpack: cannot write " << temp << '\n';
            out.close();
            std::remove(temp.c_str());
            return false;
        }
    }
    std::error_code ec;
    std::filesystem::rename(temp, path, ec);
    if (ec) {
        err << "vurnpack: cannot write " << path << ": " << ec.message() << '\n';
        std::remove(temp.c_str());
        return false;
    }
    return true;
}

int cmdBuild(const std::vector<std::string>& argv, std::ostream& err) {
    Args a;
    std::string why;
    if (!splitArgs(argv, {"--version", "--build-time", "--device-type", "--line-size", "--seed", "-o"}, a, why))
        return usageError(err, why);
    if (a.builtin) return usageError(err, "build takes no --builtin");
    if (a.plain.size() != 1) return usageError(err, "build needs exactly one INPUT.hex");
    const auto version = a.get("--version"), buildTime = a.get("--build-time"), output = a.get("-o");
    if (!version || !buildTime || !output) return usageError(err, "build needs --version, --build-time and -o");

    PackageIdentity id{*version, *buildTime, a.get("--device-type").value_or("0F")};
    unsigned lineSize = 255;
    if (const auto s = a.get("--line-size"); s && (!parseNumber(*s, lineSize) || lineSize < 1 || lineSize > 255))
        return usageError(err, "--line-size must be a number from 1 to 255");
    std::uint64_t seed = 0;
    if (const auto s = a.get("--seed")) {
        if (!parseNumber(*s, seed)) return usageError(err, "--seed must be a non-negative number");
    } else {
        std::random_device rd;
        seed = (std::uint64_t{rd()} << 32) ^ rd();
    }

    const std::string& input = a.plain[0];
    std::ifstream in(input, std::ios::binary);
    if (!in || std::filesystem::is_directory(input)) {
        err << "vurnpack: cannot read " << input << ": " << (in ? "is a directory" : std::strerror(errno)) << '\n';
        return kUnreadable;
    }
    try {
        const MemoryImage image = parseIntelHex(in, input);
        if (!writeFile(*output, buildPackage(image, id, lineSize, seed), err)) return kUnreadable;
    } catch (const HexFormatError& e) {
        err << "vurnpack: " << e.what() << '\n';
        return kInvalid;
    } catch (const PackageBuildError& e) {
        err << "vurnpack: " << e.what() << '\n';
        return kInvalid;
    }
    return kOk;
}

// Loads a package with the program's own reader. Returns kOk, or the exit code
// after the reason has gone to `err`.
int loadPackage(const Args& a, TFirmWare& fw, std::ostream& err) {
    std::string path;
    if (a.builtin) {
        if (!a.plain.empty()) return usageError(err, "give either PACKAGE or --builtin");
    } else {
        if (a.plain.size() != 1) return usageError(err, "give one PACKAGE or --builtin");
        path = a.plain[0];
        // The reader falls back to the built-in package for a missing file;
        // here a missing file must be an error, not a silent substitute.
        std::error_code ec;
        if (!std::filesystem::is_regular_file(path, ec)) {
            err << "vurnpack: cannot read " << path << ": "
                << (std::filesystem::exists(path, ec) ? "not a regular file" : "no such file") << '\n';
            return kUnreadable;
        }
    }
    bool told = false;
    fw.setMessageSink([&](const std::string& m) {
        err << m << '\n';
        told = true;
    });
    try {
        if (fw.LoadPackage(path)) return kOk;
    } catch (const PackageError& e) {
        err << "vurnpack: " << e.what() << '\n';
        // Until the package is in memory neither Source nor FileName is set.
        const TFirmInfo info = fw.GetInfo();
        return (info.Source == 0 && info.FileName.empty()) ? kUnreadable : kInvalid;
    }
    if (!told) err << "vurnpack: " << fw.refusalReason() << '\n';
    return kInvalid;
}

std::size_t dataBytes(const TLineList& lines) {
    std::size_t n = 0;
    for (const TLDane& line : lines) {
        std::string plain;
        unscramble(line.Line, 1, plain, line.Key);
        if (static_cast<std::uint8_t>(plain[5]) == kHexData) n += static_cast<unsigned char>(plain[2]);
    }
    return n;
}

int cmdInfo(const std::vector<std::string>& argv, std::ostream& out, std::ostream& err) {
    Args a;
    std::string why;
    if (!splitArgs(argv, {}, a, why)) return usageError(err, why);
    std::unique_ptr<TLineList> lines;
    TFirmWare fw(lines);
    if (const int rc = loadPackage(a, fw, err); rc != kOk) return rc;
    const TFirmInfo info = fw.GetInfo();
    char date[32];
    std::snprintf(date, sizeof date, "%04u-%02u-%02u", static_cast<unsigned>((info.Year + 2000u) & 0xFFFFu),
                  static_cast<unsigned>(info.Month), static_cast<unsigned>(info.Day));
    out << "Version: " << info.Version << '\n'
        << "BuildTime: " << info.BuildTime << '\n'
        << "DeviceType: " << info.DeviceType << '\n'
        << "BuildDate: " << date << '\n'
        << "Lines: " << lines->size() << '\n'
        << "DataBytes: " << dataBytes(*lines) << '\n';
    return kOk;
}

int cmdDump(const std::vector<std::string>& argv, std::ostream& err) {
    Args a;
    std::string why;
    if (!splitArgs(argv, {"-o"}, a, why)) return usageError(err, why);
    const auto output = a.get("-o");
    if (!output) return usageError(err, "dump needs -o OUT.hex");
    std::unique_ptr<TLineList> lines;
    TFirmWare fw(lines);
    if (const int rc = loadPackage(a, fw, err); rc != kOk) return rc;
    std::string text;
    try {
        text = dumpLines(*lines);
    } catch (const PackageBuildError& e) {
        err << "vurnpack: " << e.what() << '\n';
        return kInvalid;
    }
    return writeFile(*output, text, err) ? kOk : kUnreadable;
}

}  // namespace

int runVurnpack(const std::vector<std::string>& args, std::ostream& out, std::ostream& err) {
    if (args.empty()) return usageError(err, "no command");
    const std::string& cmd = args[0];
    if (cmd == "help" || cmd == "--help" || cmd == "-h") {
        out << kUsageText;
        return kOk;
    }
    if (cmd == "build") return cmdBuild(args, err);
    if (cmd == "info") return cmdInfo(args, out, err);
    if (cmd == "dump") return cmdDump(args, err);
    return usageError(err, "unknown command \"" + cmd + "\"");
}

}  // namespace vurn
