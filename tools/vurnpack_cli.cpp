/*
 * Runs one command of the package tool and returns its exit code. runVurnpack picks the handler by
 * the first argument; the handler splits the rest with splitArgs, does its work and sends results
 * to out and complaints to err. info, dump, sign and verify all read their package through
 * loadPackage. sign and verify also set a file check before that load, which hands them the very
 * bytes the reader took. Output files go through writeFile, except the private key, which is
 * written by writeOwnerOnlyFile.
 */
#include "vurnpack_cli.h"

#include "escaped_bytes.h"
#include "output_file.h"
#include "package_builder.h"
#include "package_signature.h"
#include "scrambler.h"
#include "signing.h"
#include "trust_folders.h"

#include <algorithm>
#include <cerrno>
#include <charconv>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <optional>
#include <random>
#include <sstream>

namespace vurn {
namespace {

constexpr int kOk = 0;
constexpr int kInvalid = 1;
constexpr int kUsage = 2;
// Has the same value as kUsage, so a script sees 2 for both. loadPackage can return either one.
constexpr int kUnreadable = 2;

const char* const kUsageText =
    "usage:\n"
    "  vurnpack build --version TEXT --build-time SECONDS [--device-type 0F]\n"
    "                 [--line-size N] [--seed N] INPUT.hex -o OUTPUT\n"
    "  vurnpack info PACKAGE | --builtin\n"
    "  vurnpack dump PACKAGE | --builtin -o OUT.hex\n"
    "  vurnpack keygen NAME              writes NAME.pem (private, yours alone) and NAME.pub.pem\n"
    "  vurnpack sign --key NAME.pem PACKAGE          writes PACKAGE.sig\n"
    "  vurnpack verify [--trust KEY.pub.pem ...] PACKAGE\n"
    "exit codes: 0 done, 1 invalid input (verify: not signed by a trusted key), 2 wrong usage or\n"
    "  a file that cannot be read or written\n";

// Returns the exit code so a handler can report and leave in one statement.
int usageError(std::ostream& err, const std::string& why) {
    err << "vurnpack: " << why << '\n' << kUsageText;
    return kUsage;
}

// The whole text must be the number: "12x" leaves ptr short of last, and an empty text is refused.
// With the unsigned types used here a minus sign fails as well, and so does a value too large for
// T.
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

    // Gives the first match, which is the sole one unless splitArgs was told the option may
    // repeat.
    std::optional<std::string> get(const std::string& name) const {
        for (const auto& [n, v] : options)
            if (n == name) return v;
        return std::nullopt;
    }
    // Keeps the order of the command line and is empty when the option was not given.
    std::vector<std::string> all(const std::string& name) const {
        std::vector<std::string> values;
        for (const auto& [n, v] : options)
            if (n == name) values.push_back(v);
        return values;
    }
};

// Fails with a message for an option not in `known`, one without its value, or
// one not in `repeatable` given twice.
bool splitArgs(const std::vector<std::string>& args, const std::vector<std::string>& known, Args& out,
               std::string& why, const std::vector<std::string>& repeatable = {}) {
    // Starts at 1 because args[0] is the command itself.
    for (std::size_t i = 1; i < args.size(); ++i) {
        const std::string& a = args[i];
        // Accepted here whatever the command, so a handler that has no use for it must refuse it,
        // as build, keygen, sign and verify do.
        if (a == "--builtin") {
            out.builtin = true;
            continue;
        }
        // A lone "-" counts as a plain argument.
        if (a.size() > 1 && a[0] == '-') {
            if (std::find(known.begin(), known.end(), a) == known.end()) {
                why = "unknown option " + a;
                return false;
            }
            if (i + 1 >= args.size()) {
                why = "option " + a + " needs a value";
                return false;
            }
            if (out.get(a) && std::find(repeatable.begin(), repeatable.end(), a) == repeatable.end()) {
                why = "option " + a + " given twice";
                return false;
            }
            // The next argument is taken as the value whatever it looks like: "-o --seed" names an
            // output file "--seed".
            out.options.emplace_back(a, args[++i]);
            continue;
        }
        out.plain.push_back(a);
    }
    return true;
}

// Written beside the target under a new name and renamed, so a failed run
// never leaves a half-written file behind under the name asked for, and a
// link planted at either name is never written through.
bool writeFile(const std::string& path, const std::string& bytes, std::ostream& err) {
    ReplacingFile file;
    std::string why;
    // Each step runs only if the one before it worked, so the reason printed belongs to the step
    // that failed.
    if (file.create(path, why) && file.write(bytes, why) && file.commit(why)) return true;
    err << "vurnpack: " << why << '\n';
    return false;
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
    // The default 255 is the most a record's one-byte count can hold. parseNumber accepts 0 or 300
    // as numbers, so the range is tested after it.
    if (const auto s = a.get("--line-size"); s && (!parseNumber(*s, lineSize) || lineSize < 1 || lineSize > 255))
        return usageError(err, "--line-size must be a number from 1 to 255");
    // With --seed the same input and options give the same package bytes again. Without it the
    // seed is drawn from two 32-bit random values, and the keys normally differ from build to
    // build.
    std::uint64_t seed = 0;
    if (const auto s = a.get("--seed")) {
        if (!parseNumber(*s, seed)) return usageError(err, "--seed must be a non-negative number");
    } else {
        std::random_device rd;
        seed = (std::uint64_t{rd()} << 32) ^ rd();
    }

    const std::string& input = a.plain[0];
    std::ifstream in(input, std::ios::binary);
    // On some platforms a directory opens as a stream without complaint and fails only on reading,
    // so it is asked about separately.
    if (!in || std::filesystem::is_directory(input)) {
        err << "vurnpack: cannot read " << input << ": " << (in ? "is a directory" : std::strerror(errno)) << '\n';
        return kUnreadable;
    }
    try {
        const MemoryImage image = parseIntelHex(in, input);
        // The package is complete in memory before writeFile begins, so an input that is refused
        // leaves an existing output as it was.
        if (!writeFile(*output, buildPackage(image, id, lineSize, seed), err)) return kUnreadable;
    } catch (const HexFormatError& e) {
        err << "vurnpack: " << e.what() << '\n';
        return kInvalid;
    } catch (const PackageBuildError& e) {
        // Identity fields are checked by encodeHeader and not with the options, so a version of 11
        // characters ends here with code 1, not as wrong usage.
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
    // Remembers whether the reader has already given a reason through the sink. refusalReason is
    // printed at the end only if it has not, so a refusal is not reported twice.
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
        // Both still unset means the file never got into memory, which is a reading problem; a
        // later failure is about its content.
        return (info.Source == 0 && info.FileName.empty()) ? kUnreadable : kInvalid;
    }
    if (!told) err << "vurnpack: " << fw.refusalReason() << '\n';
    return kInvalid;
}

// Reads the count at position 2 and the type at 5, as encodeLine lays them out, without the checks
// decodeLine makes. It therefore needs lines the reader has accepted, at least six characters long
// once unscrambled. Records of other types add nothing.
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
    // Null until the load fills it, so it may be dereferenced only after loadPackage has returned
    // kOk. Declared before fw so that it outlives the reader that was given it.
    std::unique_ptr<TLineList> lines;
    TFirmWare fw(lines);
    if (const int rc = loadPackage(a, fw, err); rc != kOk) return rc;
    const TFirmInfo info = fw.GetInfo();
    char date[32];
    // Year counts from 2000: 9, 3 and 7 print as 2009-03-07.
    std::snprintf(date, sizeof date, "%04u-%02u-%02u", static_cast<unsigned>((info.Year + 2000u) & 0xFFFFu),
                  static_cast<unsigned>(info.Month), static_cast<unsigned>(info.Day));
    out << "Version: " << escapedBytes(info.Version) << '\n'
        << "BuildTime: " << escapedBytes(info.BuildTime) << '\n'
        << "DeviceType: " << escapedBytes(info.DeviceType) << '\n'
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
        // All lines are decoded before the output is touched, so one that decodeLine refuses ends
        // in code 1 with nothing written.
        text = dumpLines(*lines);
    } catch (const PackageBuildError& e) {
        err << "vurnpack: " << e.what() << '\n';
        return kInvalid;
    }
    return writeFile(*output, text, err) ? kOk : kUnreadable;
}


int cmdKeygen(const std::vector<std::string>& argv, std::ostream& out, std::ostream& err) {
    Args a;
    std::string why;
    if (!splitArgs(argv, {}, a, why)) return usageError(err, why);
    if (a.builtin || a.plain.size() != 1) return usageError(err, "keygen needs exactly one NAME");
    const std::string privatePath = a.plain[0] + ".pem", publicPath = a.plain[0] + ".pub.pem";
    std::error_code ec;
    // symlink_status looks at the link itself, so a link that points nowhere also counts as
    // existing. Both names are checked before anything is generated; otherwise a public key
    // already there would be noticed only after a new private key had been written.
    for (const std::string& path : {privatePath, publicPath})
        if (std::filesystem::exists(std::filesystem::symlink_status(path, ec))) {
            err << "vurnpack: " << path << " exists already; keygen never overwrites a key\n";
            return kUnreadable;
        }
    KeyPair keys;
    if (!generateKeyPair(keys, why)) {
        err << "vurnpack: " << why << '\n';
        return kUsage;
    }
    const bool kept = writeOwnerOnlyFile(privatePath, keys.privatePem, why);
    // Comes before the result is looked at, so the private text is dropped on failure too.
    forgetSecret(keys.privatePem);
    if (!kept) {
        err << "vurnpack: cannot write " << privatePath << ": " << why << '\n';
        return kUnreadable;
    }
    if (!writeFile(publicPath, keys.publicPem, err)) {
        // A private key without its public half would be of no use, and it would make the next
        // keygen for this name stop at the existence check.
        std::filesystem::remove(privatePath, ec);
        return kUnreadable;
    }
    PublicKey key;
    readKeyFile(publicPath, key, why);
    out << "private key " << privatePath << " (keep it to yourself), public key " << publicPath
        << " (give it to the sites): " << keyLabel(std::filesystem::path(publicPath).filename().string(), key) << '\n';
    return kOk;
}

// A key file read whole, size-limited like any other key.
bool readSmallFile(const std::string& path, std::string& bytes, std::string& why) {
    std::error_code ec;
    if (!std::filesystem::is_regular_file(path, ec)) {
        why = std::filesystem::exists(path, ec) ? "not a regular file" : "no such file";
        return false;
    }
    const auto size = std::filesystem::file_size(path, ec);
    if (ec || size > 64 * 1024) {
        // On an error file_size returns the largest possible value, so ec is asked first;
        // otherwise each such error would read as too large. A file of exactly 65536 bytes still
        // passes.
        why = ec ? ec.message() : "too large for a key";
        return false;
    }
    std::ifstream in(path, std::ios::binary);
    bytes.assign(static_cast<std::size_t>(size), '\0');
    // Fails when the file did not open or gave fewer bytes than its size promised, so a file cut
    // short meanwhile is not taken for a key padded with zeros. An empty file passes with empty
    // bytes.
    if (!in.read(bytes.data(), static_cast<std::streamsize>(bytes.size()))) {
        why = "read error";
        return false;
    }
    return true;
}

int cmdSign(const std::vector<std::string>& argv, std::ostream& out, std::ostream& err) {
    Args a;
    std::string why;
    if (!splitArgs(argv, {"--key"}, a, why)) return usageError(err, why);
    const auto keyPath = a.get("--key");
    if (!keyPath || a.builtin || a.plain.size() != 1) return usageError(err, "sign needs --key NAME.pem and one PACKAGE");
    std::string privatePem;
    if (!readSmallFile(*keyPath, privatePem, why)) {
        err << "vurnpack: cannot read " << *keyPath << ": " << why << '\n';
        return kUnreadable;
    }
    // The package is signed as the reader took it, so a file that is no
    // package (the .hex instead of the package) is never signed.
    std::string bytes;
    std::unique_ptr<TLineList> lines;
    TFirmWare fw(lines);
    // Must be set before loadPackage, which triggers it. Keeping the bytes the reader was given,
    // rather than reading the file again, means the signature covers what was examined even if the
    // file changes in between. The empty verdict adds no objection, and the load goes on to judge
    // the content.
    fw.setFileCheck([&](const std::string&, const std::string& read) {
        bytes = read;
        return FileVerdict{};
    });
    if (const int rc = loadPackage(a, fw, err); rc != kOk) {
        forgetSecret(privatePem);
        // Said only for bad content; for wrong usage or an unreadable file loadPackage has already
        // given the whole reason.
        if (rc == kInvalid) err << "vurnpack: " << a.plain[0] << " is not a firmware package; nothing signed\n";
        return rc;
    }
    std::string signature;
    const bool made = signBytes(privatePem, bytes, signature, why);
    forgetSecret(privatePem);
    if (!made) {
        // The package has been accepted by now, so a failure to sign is reported against the key
        // file.
        err << "vurnpack: " << *keyPath << ": " << why << '\n';
        return kInvalid;
    }
    const std::string sigPath = signaturePath(a.plain[0]);
    if (!writeFile(sigPath, signature, err)) return kUnreadable;
    out << "wrote " << sigPath << '\n';
    return kOk;
}

int cmdVerify(const std::vector<std::string>& argv, std::ostream& out, std::ostream& err) {
    Args a;
    std::string why;
    // --trust stands in both lists: the first makes it known, the second lets it be given more
    // than once.
    if (!splitArgs(argv, {"--trust"}, a, why, {"--trust"})) return usageError(err, why);
    if (a.builtin) return usageError(err, "the built-in package carries no signature; it is trusted as the program is");
    TrustStore store = loadTrustStore(systemTrustFolders());
    for (const std::string& skipped : store.skipped) err << "vurnpack: trusted key not used: " << skipped << '\n';
    // A key skipped in the system folders costs only a warning, but one named on the command line
    // was asked for, so failing to add it ends the command before the package is read.
    for (const std::string& path : a.all("--trust"))
        if (!addTrustedKeyFile(store, path, why)) {
            err << "vurnpack: " << why << '\n';
            return kUnreadable;
        }
    // Asked who signed it: an unsigned package is an answer, not a refusal.
    store.signedOnlyBy.clear();
    PackageSignature verdict;
    bool checked = false;
    std::unique_ptr<TLineList> lines;
    TFirmWare fw(lines);
    // Runs inside loadPackage and keeps the full verdict, since the reader is passed only the
    // reason and the signer. The state is needed below to tell an unsigned package from a badly
    // signed one.
    fw.setFileCheck([&](const std::string& path, const std::string& bytes) {
        checked = true;
        verdict = checkPackageSignature(path, bytes, store);
        return FileVerdict{verdict.reason, verdict.signer};
    });
    // Held back because what to print depends on the verdict: for an unsigned or wrongly signed
    // package the reader's own messages are dropped and the signature result is told instead.
    std::ostringstream packageFaults;
    const int loaded = loadPackage(a, fw, packageFaults);
    if (!checked) {  // wrong usage, or a file that cannot be read
        err << packageFaults.str();
        return loaded;
    }
    const std::string& name = a.plain[0];
    if (verdict.state == PackageSignature::State::Signed) {
        out << name << ": signed by " << verdict.signer << '\n';
        // Code 0 needs both a good signature and a package the reader accepts. The signer is
        // printed either way.
        if (loaded == kOk) return kOk;
        err << packageFaults.str() << "vurnpack: the signature is good, but the package itself is refused\n";
        return kInvalid;
    }
    if (verdict.state == PackageSignature::State::NotSigned) {
        // Goes to out as the answer to the question, yet returns 1 so a script does not take the
        // package for signed.
        out << name << ": not signed (there is no " << signaturePath(a.plain[0]) << ")\n";
        return kInvalid;
    }
    err << "vurnpack: " << name << ": " << verdict.reason << '\n';
    return kInvalid;
}

}  // namespace

int runVurnpack(const std::vector<std::string>& args, std::ostream& out, std::ostream& err) {
    // args begins with the command, not the program's name, and is passed on whole; splitArgs
    // skips that first entry.
    if (args.empty()) return usageError(err, "no command");
    const std::string& cmd = args[0];
    // "/?" is how a Windows user asks a command for its help.
    if (cmd == "help" || cmd == "--help" || cmd == "-h" || cmd == "/?") {
        // Help that was asked for goes to out with code 0, while the same text after a mistake
        // goes to err with code 2.
        out << kUsageText;
        return kOk;
    }
    if (cmd == "build") return cmdBuild(args, err);
    if (cmd == "info") return cmdInfo(args, out, err);
    if (cmd == "dump") return cmdDump(args, err);
    if (cmd == "keygen") return cmdKeygen(args, out, err);
    if (cmd == "sign") return cmdSign(args, out, err);
    if (cmd == "verify") return cmdVerify(args, out, err);
    return usageError(err, "unknown command \"" + cmd + "\"");
}

}  // namespace vurn
