#pragma once
// flashvurn480-cli against vurn480-sim on a pseudo-terminal, each test in a
// directory of its own. The ISP tool's private copy goes under TMPDIR, which
// points into that directory, so leftovers show.
#include <gtest/gtest.h>

#include <chrono>
#include <memory>
#include <string>
#include <vector>

#include "child_process.h"
#include "e2e_programs.h"
#include "files.h"
#include "intel_hex.h"
#include "simulator.h"

namespace vurn::e2e {

using test::ChildProcess;
using test::readFile;
using test::writeFile;

struct CliRun {
    std::optional<int> exitCode;
    std::string output;
    std::string log;
};

class EndToEnd : public ::testing::Test {
protected:
    void SetUp() override;
    void TearDown() override;

    std::string path(const std::string& name) const { return dir_ + "/" + name; }
    std::string link() const { return path("vurn"); }
    // The user's trusted-keys folder of the programs the test runs.
    std::string trustedKeys() const { return path("config/flashvurn480/trusted-keys"); }

    void startSim(const std::vector<std::string>& options = {});
    CliRun runCli(const std::vector<std::string>& options, const std::string& typed = "",
                  std::chrono::seconds limit = std::chrono::seconds(600));
    // Ends the simulator and returns the flash it was programmed with.
    MemoryImage stopSimAndReadFlash();
    // A package of `lines` data records of 32 bytes, with the image it holds.
    std::string makePackage(int lines, MemoryImage& image, const std::string& version = "1.25");
    MemoryImage builtinImage() const;
    // Files the ISP stage left behind in TMPDIR.
    std::vector<std::string> leftovers() const;
    // The lines of a simulator's --report file that tell a frame it got.
    static std::vector<std::string> reportedFrames(const std::string& reportFile);

private:
    std::string dir_;
    std::unique_ptr<test::Simulator> sim_;
};

}  // namespace vurn::e2e
