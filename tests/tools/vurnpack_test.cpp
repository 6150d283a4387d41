#include "intel_hex.h"
#include "package.h"
#include "package_builder.h"
#include "package_writer.h"
#include "scrambler.h"
#include "source_tree.h"
#include "temp_dir.h"
#include "vurnpack_cli.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <sstream>

using namespace vurn;
namespace fs = std::filesystem;

namespace {

// A small image over two 64 KiB blocks with a gap, in records of odd sizes.
const char* const kSmallHex =
    ":0400000001020304F2\n"
    ":020000040001F9\n"
    ":03FFFD00AABBCCD0\n"
    ":020000040002F8\n"
    ":020000001122CB\n"
    ":00000001FF\n";

class Vurnpack : public ::testing::Test {
protected:
    std::string path(const std::string& name) const { return temp_.path(name); }
    std::string write(const std::string& name, const std::string& bytes) const { return temp_.write(name, bytes); }
    static std::string read(const std::string& p) {
        std::ifstream in(p, std::ios::binary);
        std::stringstream ss;
        ss << in.rdbuf();
        return ss.str();
    }
    int run(std::vector<std::string> args) {
        out_.str("");
        err_.str("");
        return runVurnpack(args, out_, err_);
    }
    int build(const std::string& hex, const std::string& pkg, std::vector<std::string> extra = {}) {
        std::vector<std::string> args = {"build", "--version", "1.25", "--build-time", "86400", "--seed", "7", hex, "-o", pkg};
        args.insert(args.end(), extra.begin(), extra.end());
        return run(args);
    }
    static MemoryImage imageOf(const std::string& hexPath) {
        std::ifstream in(hexPath);
        return parseIntelHex(in, hexPath);
    }

    vurn::test::TempDir temp_{"vurn_tool_"};
    std::ostringstream out_, err_;
};

TEST_F(Vurnpack, BuildThenInfoShowsTheIdentity) {
    const std::string pkg = path("small.pkg");
    ASSERT_EQ(build(write("small.hex", kSmallHex), pkg), 0) << err_.str();
    ASSERT_EQ(run({"info", pkg}), 0) << err_.str();
    // Records: 4 bytes, ext 1, 3 bytes, ext 2, 2 bytes, end of file.
    EXPECT_EQ(out_.str(),
              "Version: 1.25\nBuildTime: 86400\nDeviceType: 0F\nBuildDate: 1970-01-02\nLines: 6\nDataBytes: 9\n");
    EXPECT_EQ(err_.str(), "");
}

TEST_F(Vurnpack, BuiltLinesFollowOurFormat) {
    const std::string pkg = path("p.pkg");
    ASSERT_EQ(build(write("small.hex", kSmallHex), pkg, {"--line-size", "2"}), 0) << err_.str();
    std::unique_ptr<TLineList> lines;
    TFirmWare fw(lines);
    ASSERT_TRUE(fw.LoadPackage(pkg));
    ASSERT_GE(lines->size(), 2u);
    for (std::size_t i = 0; i < lines->size(); ++i) {
        std::string plain;
        unscramble((*lines)[i].Line, 1, plain, (*lines)[i].Key);
        EXPECT_EQ(plain[0], ':');
        EXPECT_EQ(static_cast<unsigned char>(plain[1]), i);
        EXPECT_LE(static_cast<unsigned char>(plain[2]), 2u);
    }
    std::string last;
    unscramble(lines->back().Line, 1, last, lines->back().Key);
    EXPECT_EQ(last.substr(2), std::string("\x00\x00\x00\x01\xFF", 5));  // end-of-file record
}

TEST_F(Vurnpack, DumpGivesBackTheInputImage) {
    struct Case { std::string hex; std::string lineSize; };
    const Case cases[] = {{write("small.hex", kSmallHex), "255"}, {write("small.hex", kSmallHex), "1"},
                          {test::builtinHexPath(), "255"}, {test::builtinHexPath(), "16"}};
    for (const Case& c : cases) {
        const std::string pkg = path("rt.pkg"), back = path("rt.hex");
        ASSERT_EQ(build(c.hex, pkg, {"--line-size", c.lineSize}), 0) << err_.str();
        ASSERT_EQ(run({"dump", pkg, "-o", back}), 0) << err_.str();
        EXPECT_EQ(imageOf(back), imageOf(c.hex)) << c.hex << " line size " << c.lineSize;
    }
}

TEST_F(Vurnpack, SeedMakesTheBuildReproducible) {
    const std::string hex = write("small.hex", kSmallHex);
    ASSERT_EQ(build(hex, path("a.pkg")), 0);
    ASSERT_EQ(build(hex, path("b.pkg")), 0);
    ASSERT_EQ(run({"build", "--version", "1.25", "--build-time", "86400", "--seed", "8", hex, "-o", path("c.pkg")}), 0);
    EXPECT_EQ(read(path("a.pkg")), read(path("b.pkg")));
    EXPECT_NE(read(path("a.pkg")), read(path("c.pkg")));
    EXPECT_EQ(read(path("a.pkg")).size(), read(path("c.pkg")).size());
}

TEST_F(Vurnpack, BuiltInPackageIdentity) {
    ASSERT_EQ(run({"info", "--builtin"}), 0) << err_.str();
    EXPECT_EQ(out_.str(),
              "Version: 1.25\nBuildTime: 1765886400\nDeviceType: 0F\nBuildDate: 2025-12-16\nLines: 1199\n"
              "DataBytes: 303616\n");
    // The built-in package is the committed image, packed.
    ASSERT_EQ(run({"dump", "--builtin", "-o", path("builtin.hex")}), 0) << err_.str();
    EXPECT_EQ(imageOf(path("builtin.hex")), imageOf(test::builtinHexPath()));
}

TEST_F(Vurnpack, RefusedPackagesExitOneWithTheReason) {
    const std::string good = read(([&] {
        build(write("small.hex", kSmallHex), path("good.pkg"));
        return path("good.pkg");
    })());
    ASSERT_FALSE(good.empty());
    std::string badHeader = good;
    badHeader[10] = static_cast<char>(badHeader[10] ^ 0x01);
    std::string badLine = good;
    badLine[good.size() - 1] = static_cast<char>(badLine[good.size() - 1] ^ 0x01);
    std::string otherDevice;
    ASSERT_EQ(run({"build", "--version", "1.25", "--build-time", "0", "--device-type", "0f", "--seed", "1",
                   write("small.hex", kSmallHex), "-o", path("dev.pkg")}),
              0);
    struct Case { std::string name, bytes, message; };
    const Case cases[] = {
        {"header.pkg", badHeader, "Selected file is not valid for\nbad check of the header\n"},
        {"line.pkg", badLine, "Selected file is not valid for\nbad check at line 6\n"},
        {"cut.pkg", good.substr(0, good.size() - 3), "Selected file is not valid for\ncut inside line 6\n"},
        {"dev.pkg", read(path("dev.pkg")), "vurnpack: made for device type \"0f\", not 0F\n"},
    };
    for (const Case& c : cases) {
        const std::string p = write(c.name, c.bytes);
        EXPECT_EQ(run({"info", p}), 1) << c.name;
        EXPECT_EQ(err_.str(), c.message) << c.name;
        EXPECT_EQ(out_.str(), "") << c.name;
        EXPECT_EQ(run({"dump", p, "-o", path("x.hex")}), 1) << c.name;
        EXPECT_FALSE(fs::exists(path("x.hex"))) << c.name;
    }
}

TEST_F(Vurnpack, BadBuildTimeInAPackageIsInvalidNotUnreadable) {
    // Written by hand: the builder itself refuses such a build time.
    EXPECT_EQ(run({"info", write("t.pkg", test::packageHeader({"1.25", "12x4", "0F"}, 0x0102))}), 1);
    EXPECT_NE(err_.str().find("12x4"), std::string::npos) << err_.str();
}

TEST_F(Vurnpack, FilesThatCannotBeReadExitTwo) {
    fs::create_directories(path("folder"));
    for (const std::string& p : {path("missing.pkg"), path("folder")}) {
        EXPECT_EQ(run({"info", p}), 2) << p;
        EXPECT_NE(err_.str().find(p), std::string::npos) << err_.str();
        EXPECT_EQ(out_.str(), "");
    }
    EXPECT_EQ(run({"build", "--version", "1.25", "--build-time", "1", path("missing.hex"), "-o", path("o.pkg")}), 2);
    EXPECT_EQ(build(write("small.hex", kSmallHex), path("no/such/dir/o.pkg")), 2);
    EXPECT_NE(err_.str().find("cannot write"), std::string::npos) << err_.str();
}

TEST_F(Vurnpack, BadBuildInputIsRefusedAndWritesNothing) {
    const std::string hex = write("small.hex", kSmallHex);
    const std::string out = path("out.pkg");
    struct Case { std::vector<std::string> args; int code; const char* says; };
    const Case cases[] = {
        {{"build", "--version", "1.25", "--build-time", "1", write("bad.hex", ":0400000001020304F3\n:00000001FF\n"), "-o", out}, 1, "bad.hex:1: checksum"},
        {{"build", "--version", "1.25.000000", "--build-time", "1", hex, "-o", out}, 1, "version"},
        {{"build", "--version", " 1.2", "--build-time", "1", hex, "-o", out}, 1, "version"},
        {{"build", "--version", "1.25", "--build-time", "12a", hex, "-o", out}, 1, "build time"},
        {{"build", "--version", "1.25", "--build-time", "1234567890123456", hex, "-o", out}, 1, "build time"},
        {{"build", "--version", "1.25", "--build-time", "1", "--device-type", "0FF", hex, "-o", out}, 1, "device type"},
        {{"build", "--version", "1.25", "--build-time", "1", "--line-size", "0", hex, "-o", out}, 2, "--line-size"},
        {{"build", "--version", "1.25", "--build-time", "1", "--line-size", "256", hex, "-o", out}, 2, "--line-size"},
        {{"build", "--version", "1.25", "--build-time", "1", "--seed", "-3", hex, "-o", out}, 2, "--seed"},
        {{"build", "--version", "1.25", hex, "-o", out}, 2, "--build-time"},
        {{"build", "--version", "1.25", "--build-time", "1", hex}, 2, "-o"},
        {{"build", "--version", "1.25", "--build-time", "1", hex, hex, "-o", out}, 2, "exactly one"},
        {{"build", "--version", "1", "--version", "2", "--build-time", "1", hex, "-o", out}, 2, "twice"},
        {{"build", "--colour", "red", hex, "-o", out}, 2, "unknown option --colour"},
        {{"build", "--version"}, 2, "needs a value"},
        {{"info"}, 2, "PACKAGE"},
        {{"info", "a.pkg", "--builtin"}, 2, "either"},
        {{"dump", "--builtin"}, 2, "-o"},
        {{"frobnicate"}, 2, "unknown command"},
        {{}, 2, "no command"},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(run(c.args), c.code) << c.says;
        EXPECT_NE(err_.str().find(c.says), std::string::npos) << err_.str();
        EXPECT_FALSE(fs::exists(out)) << c.says;
    }
    EXPECT_EQ(run({"--help"}), 0);
    EXPECT_NE(out_.str().find("vurnpack build"), std::string::npos);
}

TEST_F(Vurnpack, EveryWayOfAskingForHelpPrintsItAndSucceeds) {
    // "/?" is a Windows user's way; it was once taken for an unknown command.
    for (const char* ask : {"help", "--help", "-h", "/?"}) {
        EXPECT_EQ(run({ask}), 0) << ask;
        EXPECT_NE(out_.str().find("vurnpack verify"), std::string::npos) << ask;
        EXPECT_EQ(err_.str(), "") << ask;
    }
}

TEST(PackageBuilder, DecodeLineRefusesLinesNotInOurFormat) {
    const HexRecord rec{kHexData, 0x1234, "ab"};
    const std::string good = encodeLine(0x0505, 3, rec);
    const TLDane line{0x0505, good.substr(2)};
    const HexRecord back = decodeLine(line, 3);
    EXPECT_EQ(back.address, 0x1234);
    EXPECT_EQ(back.data, "ab");
    EXPECT_THROW(decodeLine(line, 4), PackageBuildError);  // sequence number
    std::string plain = std::string(":") + '\x03' + recordBytes(rec);
    plain[0] = ';';
    std::string enc;
    scramble(plain, 1, enc, 0x0505);
    EXPECT_THROW(decodeLine(TLDane{0x0505, enc}, 3), PackageBuildError);
}

}  // namespace
