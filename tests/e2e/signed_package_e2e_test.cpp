// Signed packages through flashvurn480-cli: a trusted signature is named
// wherever the package is, and every refused package ends with exit 2 (or 1
// for a bad --trust) before a single byte reaches the module.
#include <filesystem>
#include <functional>
#include <sstream>

#include "e2e_fixture.h"

namespace vurn::e2e {
namespace {

namespace fs = std::filesystem;
using namespace std::chrono_literals;

// Drives the command line program against a simulated module with packages signed, unsigned or
// spoiled in the test's own directory. Each test writes a package and its `.sig`, starts the
// simulation, runs the program and checks exit code and text, then stops the simulation to compare
// the flash with the expected image. The flash comes last because reading it ends the simulation.
// The refusal test also counts what the module reported receiving, so that it doesn't rest on the
// program's own word.
bool contains(const std::string& text, const std::string& part) { return text.find(part) != std::string::npos; }

class SignedPackages : public EndToEnd {
protected:
    // vurnpack with `args`, expected to succeed.
    void vurnpack(const std::vector<std::string>& args) {
        // The program's path goes first, as argv[0], and the caller's arguments follow in their
        // given order.
        std::vector<std::string> argv{vurnpackProgram()};
        argv.insert(argv.end(), args.begin(), args.end());
        ChildProcess child(argv, path("vurnpack.out"));
        // ASSERT_EQ needs a function that returns void, and it leaves this helper alone: the
        // calling test goes on with the failure recorded.
        ASSERT_EQ(child.wait(60s), 0) << readFile(path("vurnpack.out"));
    }
    // A 10-line package signed with the key `name`, whose public half the
    // site trusts when `trusted`.
    std::string signedPackage(const std::string& name, bool trusted, MemoryImage& image) {
        const std::string package = makePackage(10, image);
        vurnpack({"keygen", path(name)});
        // keygen leaves two files, NAME.pem to sign with and NAME.pub.pem to check with. sign puts
        // its result in the package's path plus `.sig`, which the refusal test reads and replaces.
        vurnpack({"sign", "--key", path(name + ".pem"), package});
        if (trusted) {
            fs::create_directories(trustedKeys());
            // The key is moved and not copied, so that the trusted directory is the one place
            // holding it. That directory must exist before the rename. An untrusted signer's
            // public key stays where keygen wrote it.
            fs::rename(path(name + ".pub.pem"), trustedKeys() + "/" + name + ".pub.pem");
        }
        return package;
    }
    // One module through the production line, whose results file keeps a
    // record of it.
    CliRun runLine(const std::string& package) {
        ChildProcess cli({cliProgram(), "--port", link(), "P=" + package, "--yes", "--results", path("results.jsonl")},
                         path("line.out"), "", {"TMPDIR=" + path("tmp")});
        CliRun run;
        run.exitCode = cli.wait(600s);
        run.output = readFile(path("line.out"));
        return run;
    }
    // Frames the module received, from its report.
    std::size_t framesReceived() const {
        std::istringstream report(readFile(path("report.jsonl")));
        std::size_t frames = 0;
        // A dropped partial frame counts too: it shows that bytes reached the module even though
        // no whole frame did. A report line is counted once even if it holds both words.
        for (std::string line; std::getline(report, line);)
            if (contains(line, "\"frame\"") || contains(line, "\"partial-dropped\"")) ++frames;
        return frames;
    }
};

TEST_F(SignedPackages, TrustedSignatureIsNamedInThePackageLineInfoAndTheResults) {
    MemoryImage image;
    const std::string package = signedPackage("acme", true, image);
    // The text stops at the open bracket because keygen makes a new key in each run, so what the
    // brackets hold can't be written down here.
    const std::string signer = "signed by acme.pub.pem (";

    startSim({"--app-version", "124010125"});
    const CliRun info = runCli({"P=" + package, "--info"}, "", 60s);
    EXPECT_EQ(info.exitCode, 0) << info.output;
    EXPECT_TRUE(contains(info.output, "from " + package + ", " + signer)) << info.output;

    const CliRun run = runCli({"P=" + package, "--yes"});
    EXPECT_EQ(run.exitCode, 0) << run.output;
    EXPECT_TRUE(contains(run.output, "FlashVurn480: package 1.25 from " + package + ", " + signer)) << run.output;

    const CliRun line = runLine(package);
    EXPECT_EQ(line.exitCode, 0) << line.output;
    EXPECT_TRUE(contains(line.output, signer)) << line.output;
    const std::string record = readFile(path("results.jsonl"));
    EXPECT_TRUE(contains(record, "\"signer\":\"acme.pub.pem (")) << record;
    // The one flash check covers both transfers, as the direct run and the line run write the same
    // package to the same simulated module.
    EXPECT_TRUE(stopSimAndReadFlash() == image);
}

TEST_F(SignedPackages, UnsignedAndBuiltInPackagesAreShownSo) {
    MemoryImage image;
    const std::string package = makePackage(10, image);
    startSim({"--app-version", "124010125"});
    const CliRun unsignedInfo = runCli({"P=" + package, "--info"}, "", 60s);
    EXPECT_EQ(unsignedInfo.exitCode, 0) << unsignedInfo.output;
    EXPECT_TRUE(contains(unsignedInfo.output, "from " + package + ", not signed, ")) << unsignedInfo.output;
    const CliRun builtIn = runCli({"--info"}, "", 60s);
    EXPECT_TRUE(contains(builtIn.output, ", built-in, ")) << builtIn.output;
    // The bare word also matches "not signed", so this rules out both wordings for the built-in
    // package.
    EXPECT_FALSE(contains(builtIn.output, "signed")) << builtIn.output;
    const CliRun line = runLine(package);
    EXPECT_EQ(line.exitCode, 0) << line.output;
    // An unsigned package must still have the signer field, with null in it; a record that left
    // the field out would fail here.
    EXPECT_TRUE(contains(readFile(path("results.jsonl")), "\"signer\":null")) << readFile(path("results.jsonl"));
    EXPECT_TRUE(stopSimAndReadFlash() == image);
}

TEST_F(SignedPackages, RefusedPackagesSendNothing) {
    MemoryImage image;
    const std::string package = signedPackage("acme", true, image);
    // Both must be read now: signing with the stranger's key below overwrites the same `.sig`
    // file.
    const std::string good = readFile(package), goodSig = readFile(package + ".sig");
    vurnpack({"keygen", path("stranger")});  // its public key stays beside the package
    const std::string strangerSig = [&] {
        vurnpack({"sign", "--key", path("stranger.pem"), package});
        return readFile(package + ".sig");
    }();
    std::string changed = good;
    // Flipping the lowest bit keeps the length, so nothing but the content differs from what
    // goodSig was made for.
    changed[100] ^= 0x01;

    struct Case {
        const char* what;
        // Run just before its own case and not while the table is built, because the cases share
        // one package path and would overwrite each other's files.
        std::function<void()> arrange;
        std::vector<std::string> options;
        int exitCode;
        const char* says;
    };
    const auto files = [&](const std::string& bytes, const std::optional<std::string>& sig) {
        // `bytes` and `sig` are copied since they are parameters that end when `files` returns,
        // long before the arrangement runs. The rest is held by reference and lives as long as the
        // test.
        return [&, bytes, sig] {
            writeFile(package, bytes);
            // Removed first so that an unsigned case doesn't inherit the signature of the case
            // before it. Removing a file that isn't there is no error.
            fs::remove(package + ".sig");
            if (sig) writeFile(package + ".sig", *sig);
        };
    };
    const Case cases[] = {
        {"one byte of the package changed", files(changed, goodSig), {}, 2, "does not match the file"},
        {"a key not trusted", files(good, strangerSig), {}, 2,
         "made by a key that is not trusted here: stranger.pub.pem ("},
        {".sig cut short", files(good, goodSig.substr(0, 30)), {}, 2, "small.bin.sig is not a signature"},
        {".sig empty", files(good, std::string()), {}, 2, "small.bin.sig is not a signature"},
        {".sig garbage", files(good, std::string("garbage\n")), {}, 2, "small.bin.sig is not a signature"},
        {"unsigned with --require-signed", files(good, std::nullopt), {"--require-signed"}, 2,
         "only signed packages are accepted here (--require-signed)"},
        {"unsigned with the policy file",
         [&] {
             files(good, std::nullopt)();
             // The policy file stays for the cases after this one, so those use a good signature
             // and can fail for their --trust argument alone. The --require-signed case stands
             // earlier, where the option works without this file's help.
             writeFile(trustedKeys() + "/require-signed", "");
         },
         {}, 2, "only signed packages are accepted here ("},
        {"--trust naming a missing file", files(good, goodSig), {"--trust", path("missing.pem")}, 1,
         "--trust " },
        {"--trust naming a garbage file",
         [&] {
             files(good, goodSig)();
             writeFile(path("garbage.pem"), "garbage");
         },
         {"--trust", path("garbage.pem")}, 1, "garbage.pem: not a PEM file"},
    };
    // One simulation serves the whole table, so the report and the flash read at the end speak for
    // all cases together.
    startSim({"--app-version", "124010125", "--report", path("report.jsonl")});
    for (const Case& c : cases) {
        c.arrange();
        std::vector<std::string> options{"P=" + package, "--yes"};
        options.insert(options.end(), c.options.begin(), c.options.end());
        const CliRun run = runCli(options, "", 60s);
        EXPECT_EQ(run.exitCode, c.exitCode) << c.what << "\n" << run.output;
        EXPECT_TRUE(contains(run.output, c.says)) << c.what << "\n" << run.output;
        // Exit 2 means the package was refused, and the program must say so. With exit 1 the
        // --trust argument itself was bad, so that sentence isn't expected.
        if (c.exitCode == 2) {
            EXPECT_TRUE(contains(run.output, "Selected file is not valid for")) << c.what << "\n" << run.output;
        }
        EXPECT_FALSE(contains(run.log, "TX:")) << c.what;
    }
    // The program's log was checked case by case above; this is the module's side of the same
    // claim.
    EXPECT_EQ(framesReceived(), 0u) << readFile(path("report.jsonl"));
    EXPECT_TRUE(stopSimAndReadFlash().empty());
}

}  // namespace
}  // namespace vurn::e2e
