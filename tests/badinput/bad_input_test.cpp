// The programs on bad input, end to end: every case must end by itself with a
// failure exit status and a message, leave no new file behind, and never crash.
#include <gtest/gtest.h>

#include <fcntl.h>
#include <stdlib.h>
#include <sys/file.h>
#include <unistd.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <set>

#include "child_process.h"
#include "files.h"
#include "package_builder.h"
#include "package_writer.h"
#include "program_paths.h"
#include "temp_dir.h"

namespace vurn::test {
namespace {

namespace fs = std::filesystem;

// One run that must be refused. The args follow the program's path, so {} starts the program
// without arguments. A row that ends after mentions keeps exitCode at 0, and the case then passes
// with any status above 0.
struct BadCase {
    std::string name;
    std::vector<std::string> args;
    std::string mentions;  // a word the message must contain ("" for any message)
    int exitCode = 0;      // the exit status promised for it (0: any failure status)
};

// Shared ground for the refusal tests. SetUp builds one good package, badPackages() spoils copies
// of it, and expectAllRefused() starts a program once per case and compares the case folder before
// and after. Files that a case needs must be made in temp_ before expectAllRefused() is called:
// they are then part of the first listing, while a file that appears during a run fails the case.
class BadInput : public ::testing::Test {
protected:
    void SetUp() override {
        // The first block has 40 bytes, more than the 16 that firstLineEnd_ counts as a line's
        // data, so the first line is a full one. A block shorter than 16 would move the line's
        // end, and with it the cuts in badPackages().
        const MemoryImage image = {{0x0000, std::string(40, '\x5A')}, {0x20000, "tail"}};
        good_ = buildPackage(image, {"1.25", "1765886400", "0F"}, 16, 3);
        // The first line: its key, then a head whose third byte (decoded) is
        // the body length less 4.
        firstLineEnd_ = 60 + 2 + 3 + 16 + 4;
    }

    std::string file(const std::string& name, const std::string& bytes) { return temp_.write(name, bytes); }

    // Holds the paths below temp_, not sizes or contents: a test that must show a file unchanged
    // reads it again itself.
    std::set<std::string> listing() const {
        std::set<std::string> names;
        for (const auto& e : fs::recursive_directory_iterator(temp_.dir())) names.insert(e.path().string());
        return names;
    }

    // Runs every case and checks the common promises. The output goes to a
    // folder of its own so the case's folder shows any file it writes.
    void expectAllRefused(const std::string& program, const std::vector<BadCase>& cases) {
        const std::string output = outputs_.path("output.txt");
        for (const BadCase& c : cases) {
            // Taken anew for each case, so a file left by one case is not blamed on the next.
            const auto before = listing();
            std::vector<std::string> argv = {program};
            argv.insert(argv.end(), c.args.begin(), c.args.end());
            std::optional<int> status;
            {
                // The child object is gone before its output is read and the folder is listed
                // again. The status stays empty if the program has not ended after 60 seconds.
                ChildProcess child(argv, output);
                status = child.wait(std::chrono::seconds(60));
            }
            const std::string text = readFile(output);
            const std::string where = fs::path(program).filename().string() + ", " + c.name + ":\n" + text;
            // ASSERT leaves the whole function, so the cases after a hanging one are not run. It
            // has to come before the lines that read *status, which an empty optional does not
            // allow.
            ASSERT_TRUE(status.has_value()) << where << "did not end";
            // Fails on status 0 as well, which means the program took the bad input.
            EXPECT_GT(*status, 0) << where << "(a negative status is the signal that ended it)";
            if (c.exitCode != 0) {
                EXPECT_EQ(*status, c.exitCode) << where;
            }
            EXPECT_FALSE(text.empty()) << where;
            if (!c.mentions.empty()) {
                EXPECT_NE(text.find(c.mentions), std::string::npos) << where;
            }
            EXPECT_EQ(listing(), before) << where << "a file was written or removed";
        }
    }

    // Bad package files and the arguments that name them.
    std::vector<std::pair<std::string, std::string>> badPackages() const {
        // The cuts follow the layout: a header of 60 bytes that starts with a 2-byte key, then
        // lines of a 2-byte key, a 3-byte head and a body. So 61 bytes end within the first line's
        // key, 64 leave two of the three head bytes, and firstLineEnd_ - 3 = 82 stops three bytes
        // short of the first line's end. The last three entries each differ from the good package
        // in one header field.
        std::vector<std::pair<std::string, std::string>> packages = {
            {"empty file", ""},
            {"inside the header key", good_.substr(0, 1)},
            {"after the header key", good_.substr(0, 2)},
            {"inside the header", good_.substr(0, 31)},
            {"one byte of a line key", good_.substr(0, 61)},
            {"inside a line head", good_.substr(0, 64)},
            {"inside a line body", good_.substr(0, firstLineEnd_ - 3)},
            {"inside the last line", good_.substr(0, good_.size() - 1)},
            {"wrong header check", good_},
            {"wrong line check", good_},
            {"wrong device type", packageHeader({"1.25", "1765886400", "0E"}, 0x4D2)},
            {"non-numeric build time", packageHeader({"1.25", "17658x6400", "0F"}, 0x4D2)},
            {"empty build time", packageHeader({"1.25", "", "0F"}, 0x4D2)},
        };
        // Entries 8 and 9 are the two "wrong check" rows, found by position: a row inserted above
        // them moves these indexes. One bit is flipped in each and the length stays as it was, so
        // these are not cut-short files again.
        packages[8].second[59] = static_cast<char>(packages[8].second[59] ^ 0x01);  // the header's check byte
        packages[9].second[firstLineEnd_ - 1] = static_cast<char>(packages[9].second[firstLineEnd_ - 1] ^ 0x10);
        return packages;
    }

    // A folder and a 100 MB file, made once per test.
    std::string folder() {
        // A folder that is there already is accepted, so one test can call this for several cases.
        fs::create_directories(temp_.dir() / "folder");
        return temp_.path("folder");
    }
    std::string hugeFile() {
        // Starts with a whole good package and is then stretched with zero bytes to 104857600
        // bytes. The stream is closed before the resize, so that the package's bytes are in the
        // file by then and not still in a buffer.
        const std::string huge = temp_.path("huge.bin");
        { std::ofstream(huge, std::ios::binary) << good_; }
        fs::resize_file(huge, 100u * 1024u * 1024u);
        return huge;
    }

    vurn::test::TempDir outputs_{"vurn_bad_out_"};
    vurn::test::TempDir temp_{"vurn_bad_"};
    std::string good_;
    // Offset just past the first line: 60 + 2 + 3 + 16 + 4 = 85, so that line takes bytes 60 to
    // 84.
    std::size_t firstLineEnd_ = 0;
};

// Each bad package goes through info and through dump. out.hex is not there beforehand, so a
// partly written one that a refused dump leaves behind shows in the listing.
TEST_F(BadInput, VurnpackRefusesBadPackages) {
    std::vector<BadCase> cases;
    for (const auto& [name, bytes] : badPackages()) {
        // Numbered by cases.size(), and each package adds two cases: the files are pkg_0.bin,
        // pkg_2.bin, pkg_4.bin and so on, with gaps but no name twice.
        const std::string path = file("pkg_" + std::to_string(cases.size()) + ".bin", bytes);
        cases.push_back({name + " (info)", {"info", path}, ""});
        cases.push_back({name + " (dump)", {"dump", path, "-o", temp_.path("out.hex")}, ""});
    }
    const std::string huge = hugeFile();
    cases.push_back({"a folder", {"info", folder()}, "", 2});
    cases.push_back({"a missing file", {"info", temp_.path("missing.bin")}, "", 2});
    cases.push_back({"a 100 MB file", {"info", huge}, "too large", 2});
    cases.push_back({"a 100 MB file (dump)", {"dump", huge, "-o", temp_.path("out.hex")}, "too large", 2});
    expectAllRefused(vurnpackProgram(), cases);
}

TEST_F(BadInput, VurnpackRefusesBadArguments) {
    // A valid Intel HEX file: 04 + 01 + 02 + 03 + 04 = 0E, whose two's complement is the checksum
    // F2. A refusal below therefore comes from the argument under test and not from this input.
    const std::string hex = file("in.hex", ":0400000001020304F2\n:00000001FF\n");
    const std::string out = temp_.path("out.pkg");
    // Below the 131072 bytes that Linux allows for one argument, so the program does start, and
    // far above the 4096 of PATH_MAX, so no file can be opened by such a path.
    const std::string longText(100000, 'a');
    // Supplies a good version and build time, so that a case spells out only what it spoils or
    // leaves out.
    auto build = [&](std::vector<std::string> extra) {
        std::vector<std::string> args = {"build", "--version", "1.25", "--build-time", "86400"};
        args.insert(args.end(), extra.begin(), extra.end());
        return args;
    };
    // The huge line size has 20 digits and lies above 2^64 - 1 (about 1.8 * 10^19), so it
    // overflows 64 bits and is not merely large. Cases that name out also rely on the listing: no
    // out.pkg may be there after a refused build.
    expectAllRefused(vurnpackProgram(), {
        {"no arguments", {}, "usage"},
        {"an empty command", {""}, "usage"},
        {"an unknown command", {"flash"}, "usage"},
        {"a very long command", {longText}, "usage"},
        {"info with an empty path", {"info", ""}, ""},
        {"info with a very long path", {"info", "/tmp/" + longText}, ""},
        {"info with two packages", {"info", "a", "b"}, ""},
        {"bytes that are not text", {"info", std::string("\xFF\xFE\x01", 3)}, ""},
        {"build without output", build({hex}), ""},
        {"build with an option lacking its value", build({hex, "-o"}), ""},
        {"build with an empty version", {"build", "--version", "", "--build-time", "1", hex, "-o", out}, ""},
        {"build with a long version", {"build", "--version", longText, "--build-time", "1", hex, "-o", out}, ""},
        {"build with a word for the build time", {"build", "--version", "1.25", "--build-time", "soon", hex, "-o", out}, ""},
        {"build with line size 0", build({"--line-size", "0", hex, "-o", out}), ""},
        {"build with a huge line size", build({"--line-size", "99999999999999999999", hex, "-o", out}), ""},
        {"build with a negative seed", build({"--seed", "-1", hex, "-o", out}), ""},
        {"build with an option twice", build({"--seed", "1", "--seed", "2", hex, "-o", out}), "twice"},
        {"build from a missing file", build({temp_.path("none.hex"), "-o", out}), ""},
        {"build from a folder", build({temp_.dir().string(), "-o", out}), ""},
        {"build into a missing folder", build({hex, "-o", temp_.path("no/such/dir/out.pkg")}), ""},
        {"build from text that is not Intel HEX", build({file("junk.hex", "hello\n"), "-o", out}), ""},
    });
}

TEST_F(BadInput, SimulatorRefusesBadArguments) {
    // The listing would show only that this name is still there, so the text is read back after
    // the runs.
    const std::string regular = file("not_a_link", "keep me");
    expectAllRefused(simulatorProgram(), {
        {"an empty argument", {""}, ""},
        {"an unknown option", {"--speed", "9"}, "unknown"},
        {"a very long argument", {std::string(100000, '-')}, ""},
        {"a fault that does not parse", {"--fault", "bogus"}, "--fault"},
        {"an empty fault", {"--fault", ""}, "--fault"},
        {"a word for a number", {"--erase-ms", "soon"}, "--erase-ms"},
        {"a number too large", {"--erase-ms", "99999999999999999999"}, "--erase-ms"},
        {"a status that is not one byte", {"--boot-status", "1FF"}, "--boot-status"},
        {"a version that is not nine digits", {"--app-version", "12"}, "--app-version"},
        {"an option lacking its value", {"--seed"}, "--seed"},
        {"a link over a regular file", {"--link", regular}, ""},
    });
    std::ifstream in(regular);
    std::string kept;
    std::getline(in, kept);
    EXPECT_EQ(kept, "keep me");
}

// A pseudo-terminal slave held under the lock a port user takes.
class HeldTerminal {
public:
    // The slave can be opened only after grantpt() and unlockpt() on the master. A step that fails
    // ends the constructor quietly, so a test has to look at locked() or path() before it uses the
    // port. O_NOCTTY keeps the terminal from becoming the test's controlling terminal.
    HeldTerminal() {
        master_ = ::posix_openpt(O_RDWR | O_NOCTTY);
        if (master_ < 0 || ::grantpt(master_) != 0 || ::unlockpt(master_) != 0) return;
        path_ = ::ptsname(master_);
        slave_ = ::open(path_.c_str(), O_RDWR | O_NOCTTY);
        // The lock belongs to this open of the slave, so a program that opens the slave for itself
        // and asks for the lock is turned away. LOCK_NB returns at once instead of waiting for
        // another holder.
        if (slave_ >= 0) locked_ = ::flock(slave_, LOCK_EX | LOCK_NB) == 0;
    }
    // Closing the slave gives up the lock, so the object must outlive the runs that should find
    // the port in use.
    ~HeldTerminal() {
        if (slave_ >= 0) ::close(slave_);
        if (master_ >= 0) ::close(master_);
    }
    const std::string& path() const { return path_; }
    bool locked() const { return locked_; }

private:
    int master_ = -1, slave_ = -1;
    bool locked_ = false;
    std::string path_;
};

// Exit statuses of the front end: 1 bad arguments, 2 invalid package, 3 port.
// The package is read before the port is opened, so a package wrongly taken
// shows as status 3 rather than as a run.
TEST_F(BadInput, FrontEndRefusesBadPackagesArgumentsAndPorts) {
    const std::string missingPort = temp_.path("no_such_port");
    std::vector<BadCase> cases;
    for (const auto& [name, bytes] : badPackages()) {
        const std::string path = file("pkg_" + std::to_string(cases.size()) + ".bin", bytes);
        cases.push_back({"package: " + name, {"--port", missingPort, "P=" + path, "--yes"}, "", 2});
    }
    // A P= naming no package file is a wrong argument, not a package.
    cases.push_back({"package: a folder", {"--port", missingPort, "P=" + folder(), "--yes"}, "is a folder", 1});
    cases.push_back({"package: missing", {"--port", missingPort, "P=" + temp_.path("none.bin"), "--yes"}, "not found", 1});
    cases.push_back({"package: 100 MB", {"--port", missingPort, "P=" + hugeFile(), "--yes"}, "too large", 2});

    const std::string longText(100000, 'x');
    const std::string notTerminal = file("plain_file", "not a terminal");
    HeldTerminal held;
    // Without the lock the last case below would not meet a port in use, so the test stops here.
    ASSERT_TRUE(held.locked()) << "could not hold a pseudo-terminal for the port-in-use case";
    const std::vector<BadCase> more = {
        {"no arguments", {}, "--port", 1},
        {"an empty argument", {""}, "", 1},
        {"an unknown option", {"--speed", "9"}, "", 1},
        {"a very long argument", {longText}, "", 1},
        {"--port without its path", {"--port"}, "", 1},
        {"an empty port", {"--port", "", "--yes"}, "", 0},
        {"--yes with --no", {"--port", missingPort, "--yes", "--no"}, "exclude", 1},
        {"a log file in a missing folder", {"--port", missingPort, "--log", temp_.path("no/dir/log.txt")}, "", 1},
        {"a port that does not exist", {"--port", missingPort, "--yes"}, "", 3},
        {"a port that is a plain file", {"--port", notTerminal, "--yes"}, "", 3},
        {"a port that is a folder", {"--port", folder(), "--yes"}, "", 3},
        {"a port with a very long path", {"--port", "/dev/" + longText, "--yes"}, "", 3},
        {"a port in use", {"--port", held.path(), "--yes"}, "in use", 3},
    };
    cases.insert(cases.end(), more.begin(), more.end());
    expectAllRefused(cliProgram(), cases);
}

// A log that would overwrite the package, go out on the port or lose the
// record of the run is refused before anything is read from or sent to the
// module; the package stays as it was.
TEST_F(BadInput, FrontEndRefusesALogThatCannotBeTheLog) {
    const std::string package = file("package.bin", good_);
    fs::create_directories(temp_.dir() / "sub");
    // The folder sub must exist for this path to resolve. It differs from package as text but
    // leads to the same file, so comparing the two strings would not catch it.
    const std::string otherSpelling = temp_.path("sub") + "/../package.bin";
    const std::string link = temp_.path("link_to_package");
    fs::create_symlink(package, link);
    HeldTerminal port;
    ASSERT_FALSE(port.path().empty());
    const std::string portLink = temp_.path("link_to_port");
    fs::create_symlink(port.path(), portLink);
    // The package is good and the held port would end a run with status 3, so status 1 with a
    // message about the log shows that the log was looked at first.
    auto withLog = [&](const std::string& log) {
        return std::vector<std::string>{"--port", port.path(), "P=" + package, "--yes", "--log", log};
    };
    // /dev/full opens like a file but fails each write with ENOSPC, so opening it is not enough to
    // find out that it cannot hold a log.
    expectAllRefused(cliProgram(), {
        {"the log is the package", withLog(package), "is the firmware package", 1},
        {"the log is the package by another path", withLog(otherSpelling), "is the firmware package", 1},
        {"the log is a link to the package", withLog(link), "is the firmware package", 1},
        {"the log is the port", withLog(port.path()), "is the port", 1},
        {"the log is a link to the port", withLog(portLink), "is the port", 1},
        {"the log cannot take data", withLog("/dev/full"), "cannot write the log file /dev/full", 1},
        {"the log is a folder", withLog(folder()), "cannot open the log file", 1},
    });
    // The listing compares names only; this shows that the bytes are the same too.
    EXPECT_EQ(readFile(package), good_);
}

}  // namespace
}  // namespace vurn::test

namespace vurn::test {
namespace {

// What another user can prepare in a folder both can write to.
class PlantedLinks : public BadInput {
protected:
    const std::string kVictimText = "what must survive\n";
    std::string victim() { return file("victim.txt", kVictimText); }
    // Returns the path, so that a caller can plant a link and name it in one step. The target is
    // written first, so the link leads to a file that exists.
    std::string plantLink(const std::string& path) {
        fs::create_symlink(victim(), path);
        return path;
    }
};

// Outputs named where a link was planted: nothing is written through it, and
// the run stops before the port is touched (the port is held, so a run that
// reached it would end with "in use", status 3).
TEST_F(PlantedLinks, FrontEndWritesNoOutputThroughALink) {
    const std::string package = file("package.bin", good_);
    HeldTerminal port;
    ASSERT_FALSE(port.path().empty());
    // The planted name must be the one the program gives the port's log: /dev/pts/5 loses its
    // first slash, becomes dev_pts_5, and the link is logs/dev_pts_5.log.
    std::string portLog = port.path().substr(1);
    std::replace(portLog.begin(), portLog.end(), '/', '_');
    const std::string logs = temp_.path("logs"), openLogs = temp_.path("open-logs");
    fs::create_directories(logs);
    // Mode 0755: other users cannot write here, so this folder does not fall under the refusal
    // meant for openLogs, and the planted link has to be the reason.
    fs::permissions(logs, fs::perms::owner_all | fs::perms::group_read | fs::perms::group_exec |
                              fs::perms::others_read | fs::perms::others_exec);
    fs::create_directories(openLogs);
    fs::permissions(openLogs, fs::perms::all);
    const std::string logLink = plantLink(temp_.path("run.log"));
    const std::string resultsLink = temp_.path("results.jsonl");
    fs::create_symlink(victim(), resultsLink);
    fs::create_symlink(victim(), logs + "/" + portLog + ".log");
    auto run = [&](std::vector<std::string> more) {
        std::vector<std::string> args = {"--port", port.path(), "P=" + package, "--yes"};
        args.insert(args.end(), more.begin(), more.end());
        return args;
    };
    expectAllRefused(cliProgram(), {
        {"--log through a planted link", run({"--log", logLink}), "symbolic link", 1},
        {"--results through a planted link", run({"--results", resultsLink}), "symbolic link", 1},
        {"--log-dir with a link planted at the port's log", run({"--log-dir", logs}), "symbolic link", 1},
        {"--log-dir that every user can write to", run({"--log-dir", openLogs}), "other users can write to it", 1},
    });
    EXPECT_EQ(readFile(victim()), kVictimText);
}

// This build must succeed, so it does not go through expectAllRefused(): a regular file has to
// take the place of the link at the output name.
TEST_F(PlantedLinks, VurnpackReplacesALinkAtItsOutputAndNeverWritesThroughIt) {
    const std::string hex = file("firmware.hex", ":0400000001020304F2\n:00000001FF\n");
    const std::string output = plantLink(temp_.path("out.bin"));
    const std::string text = outputs_.path("output.txt");
    std::optional<int> status;
    {
        ChildProcess child({vurnpackProgram(), "build", "--version", "1.25", "--build-time", "1765886400", hex, "-o",
                            output},
                           text);
        status = child.wait(std::chrono::seconds(60));
    }
    ASSERT_EQ(status, std::optional<int>(0)) << readFile(text);
    EXPECT_FALSE(fs::is_symlink(output));
    // The header alone is 60 bytes, so a larger file holds more than a header.
    EXPECT_GT(fs::file_size(output), 60u);
    EXPECT_EQ(readFile(victim()), kVictimText);
    for (const auto& entry : fs::directory_iterator(temp_.dir()))
        EXPECT_EQ(entry.path().string().find(".part"), std::string::npos) << entry.path() << " left behind";
    // keygen gets the base path vendor, and the link sits at the name of its public key. The
    // listing check covers the private key as well: no new file may stay when the public one is
    // refused.
    plantLink(temp_.path("vendor.pub.pem"));
    expectAllRefused(vurnpackProgram(), {{"keygen where a link was planted at the public key",
                                          {"keygen", temp_.path("vendor")}, "exists already", 2}});
}

// Every user can write to the user's own trusted-keys folder: anyone may
// have removed its require-signed, so its policy cannot be told and an
// unsigned package is refused (status 2); the held port is never reached.
TEST_F(PlantedLinks, FrontEndRefusesUnsignedPackagesWhenThePolicyFolderCannotBeTrusted) {
    const std::string package = file("package.bin", good_);
    // Lies below the folder that XDG_CONFIG_HOME names for the child, so the run does not depend
    // on the configuration of whoever starts the tests.
    const std::string keys = temp_.path("config/flashvurn480/trusted-keys");
    fs::create_directories(keys);
    fs::permissions(keys, fs::perms::all);
    HeldTerminal port;
    ASSERT_FALSE(port.path().empty());
    const std::string text = outputs_.path("output.txt");
    std::optional<int> status;
    {
        ChildProcess child({cliProgram(), "--port", port.path(), "P=" + package, "--yes"}, text, "",
                           {"XDG_CONFIG_HOME=" + temp_.path("config")});
        status = child.wait(std::chrono::seconds(60));
    }
    const std::string shown = readFile(text);
    EXPECT_EQ(status, std::optional<int>(2)) << shown;
    EXPECT_NE(shown.find("only signed packages are accepted here"), std::string::npos) << shown;
    EXPECT_NE(shown.find("every user can write to it"), std::string::npos) << shown;
}

// A version with a terminal's escape bytes in it cannot hide what follows it
// on the package line ("not signed"): the bytes are shown escaped.
TEST_F(BadInput, PackageTextReachesTheTerminalEscaped) {
    PackageSpec spec;
    // ESC [ 8 m tells a terminal to conceal the text after it. In the literal, \x1b ends at the
    // bracket because that is no hex digit.
    spec.version = "1.2\x1b[8m";
    const std::string package = file("hidden.bin", packageBytes(spec));
    HeldTerminal port;
    ASSERT_FALSE(port.path().empty());
    const std::string text = outputs_.path("output.txt");
    const std::vector<std::vector<std::string>> runs = {
        {vurnpackProgram(), "info", package},
        {cliProgram(), "--port", port.path(), "P=" + package, "--yes"},
    };
    // The status is not compared, only that the run ends: what counts here is the text that both
    // programs print.
    for (const auto& argv : runs) {
        {
            ChildProcess child(argv, text);
            ASSERT_TRUE(child.wait(std::chrono::seconds(60)).has_value()) << argv[0];
        }
        const std::string shown = readFile(text);
        EXPECT_EQ(shown.find('\x1b'), std::string::npos) << argv[0] << ":\n" << shown;
        // Output that merely dropped the escape byte would pass the check above; this one asks for
        // the four characters \x1B in its place.
        EXPECT_NE(shown.find("1.2\\x1B[8m"), std::string::npos) << argv[0] << ":\n" << shown;
    }
}

}  // namespace
}  // namespace vurn::test
