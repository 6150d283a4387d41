/*
 * Runs the command-line program, the simulator and the package builder as separate processes
 * inside one directory per test. They meet only through paths in it: the simulator and the CLI
 * share the link, and logs, screen output and flash contents come back as files. A test usually
 * builds a package, starts the simulator, runs the CLI once or more and then stops the simulator
 * to read its flash. File names are fixed, so a later run or package replaces the earlier one.
 */
#include "e2e_fixture.h"

#include <stdlib.h>

#include <filesystem>
#include <fstream>
#include <sstream>

#include "source_tree.h"

namespace vurn::e2e {

namespace fs = std::filesystem;

void EndToEnd::SetUp() {
    std::string pattern = ::testing::TempDir() + "vurn-e2e-XXXXXX";
    // mkdtemp writes the final name into the buffer itself, so dir_ is set only afterwards, and
    // path() is of no use before that.
    ASSERT_NE(::mkdtemp(pattern.data()), nullptr);
    dir_ = pattern;
    // leftovers() walks this folder and would throw if it did not exist.
    fs::create_directory(path("tmp"));
    // The user's trusted-keys folder is the test's own (config/flashvurn480/
    // trusted-keys): keys and a signed-only rule of whoever runs the tests
    // stay out of them.
    ::setenv("XDG_CONFIG_HOME", path("config").c_str(), 1);
}

void EndToEnd::TearDown() {
    // The simulator goes first because its files lie in the directory removed next. After a
    // failure the directory stays, with its logs.
    sim_.reset();
    std::error_code ec;
    if (!HasFailure()) fs::remove_all(dir_, ec);
}

void EndToEnd::startSim(const std::vector<std::string>& options) {
    std::vector<std::string> args = {"--link", link(), "--flash-out", path("flash.hex")};
    args.insert(args.end(), options.begin(), options.end());
    // The simulator before this one ends first: on its way out it removes
    // the link, which must not meet the new one's.
    sim_.reset();
    sim_ = std::make_unique<test::Simulator>(args, path("sim.out"));
    // A failed ASSERT returns from startSim only; the calling test goes on.
    ASSERT_FALSE(sim_->slave().empty()) << sim_->startError();
}

CliRun EndToEnd::runCli(const std::vector<std::string>& options, const std::string& typed,
                        std::chrono::seconds limit) {
    std::vector<std::string> argv = {cliProgram(), "--port", link(), "--log", path("cli.log")};
    argv.insert(argv.end(), options.begin(), options.end());
    writeFile(path("typed.txt"), typed);
    CliRun run;
    {
        ChildProcess cli(argv, path("cli.out"), path("typed.txt"), {"TMPDIR=" + path("tmp")});
        // When the limit passes, exitCode stays empty and so equals no expected code.
        run.exitCode = cli.wait(limit);
    }
    run.output = readFile(path("cli.out"));
    run.log = readFile(path("cli.log"));
    return run;
}

MemoryImage EndToEnd::stopSimAndReadFlash() {
    if (!sim_) return {};
    // The simulator must have ended before flash.hex is read, so that the file is final.
    sim_->stop();
    EXPECT_TRUE(sim_->wait(std::chrono::seconds(30)).has_value());
    sim_.reset();
    std::istringstream hex(readFile(path("flash.hex")));
    return parseIntelHex(hex, "flash.hex");
}

std::string EndToEnd::makePackage(int lines, MemoryImage& image, const std::string& version) {
    std::ostringstream hex;
    for (int i = 0; i < lines; ++i) {
        HexRecord record;
        // Record 1 starts at address 32 with bytes 07, 14, 21 in hex. The 16-bit address allows at
        // most 2048 lines before it wraps.
        record.address = static_cast<std::uint16_t>(i * 32);
        for (int b = 0; b < 32; ++b) record.data.push_back(static_cast<char>((i * 7 + b * 13) & 0xFF));
        hex << recordText(record) << "\n";
    }
    HexRecord end;
    end.type = kHexEndOfFile;
    hex << recordText(end) << "\n";
    writeFile(path("small.hex"), hex.str());
    std::istringstream again(hex.str());
    image = parseIntelHex(again, "small.hex");
    ChildProcess pack({vurnpackProgram(), "build", "--version", version, "--build-time", "1765886400", "--seed", "7",
                       path("small.hex"), "-o", path("small.bin")},
                      path("pack.out"));
    EXPECT_EQ(pack.wait(std::chrono::seconds(60)), 0) << readFile(path("pack.out"));
    return path("small.bin");
}

MemoryImage EndToEnd::builtinImage() const {
    std::ifstream in(test::builtinHexPath());
    return parseIntelHex(in, test::builtinHexPath());
}

std::vector<std::string> EndToEnd::reportedFrames(const std::string& reportFile) {
    std::vector<std::string> frames;
    std::istringstream report(readFile(reportFile));
    for (std::string line; std::getline(report, line);)
        if (line.find("\"frame\"") != std::string::npos) frames.push_back(line);
    return frames;
}

std::vector<std::string> EndToEnd::leftovers() const {
    std::vector<std::string> found;
    // Directories are listed too, so even an empty one counts as left behind.
    for (const auto& entry : fs::recursive_directory_iterator(path("tmp"))) found.push_back(entry.path().string());
    return found;
}

}  // namespace vurn::e2e
