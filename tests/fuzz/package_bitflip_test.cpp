// Every single-bit flip of a small valid package: the reader must refuse it
// (false or PackageError) or load it with the identity unchanged; a flip it
// takes must never change what would be written to the module.
#include "package_builder.h"
#include "temp_dir.h"

#include <gtest/gtest.h>

using namespace vurn;

namespace {

struct Loaded {
    bool ok = false;
    bool raised = false;
    TFirmInfo info;
    std::string records;  // every line as Intel HEX text
};

Loaded loadFile(const std::string& path) {
    Loaded result;
    std::unique_ptr<TLineList> lines;
    TFirmWare reader(lines);
    reader.setMessageSink([](const std::string&) {});
    try {
        result.ok = reader.LoadPackage(path);
    } catch (const PackageError&) {
        result.raised = true;
    }
    result.info = reader.GetInfo();
    if (result.ok) {
        try {
            result.records = dumpLines(*lines);
        } catch (const PackageBuildError& e) {
            result.records = std::string("undecodable: ") + e.what();
        }
    }
    return result;
}

bool sameIdentity(const TFirmInfo& a, const TFirmInfo& b) {
    return a.Version == b.Version && a.BuildTime == b.BuildTime && a.DeviceType == b.DeviceType &&
           a.Day == b.Day && a.Month == b.Month && a.Year == b.Year;
}

TEST(PackageBitFlip, EveryFlipIsRefusedOrKeepsIdentityAndData) {
    // Two segments, one beyond 64 KiB, so address records are flipped too.
    MemoryImage image = {{0x0100, std::string("\x01\x02\x03\x04\x05\x06\x07\x08\x09\x0A\x0B\x0C", 12)},
                         {0x10020, std::string("ABCDEFGH", 8)}};
    const std::string package = buildPackage(image, {"1.25", "1765886400", "0F"}, 8, 7);
    vurn::test::TempDir temp("vurn_bitflip_");
    const Loaded original = loadFile(temp.write("original.bin", package));
    ASSERT_TRUE(original.ok);

    int refused = 0, loaded = 0;
    for (std::size_t byte = 0; byte < package.size(); ++byte) {
        for (int bit = 0; bit < 8; ++bit) {
            std::string flipped = package;
            flipped[byte] = static_cast<char>(flipped[byte] ^ (1 << bit));
            const Loaded got = loadFile(temp.write("flipped.bin", flipped));
            if (!got.ok) {
                ++refused;
                continue;
            }
            ++loaded;
            EXPECT_TRUE(sameIdentity(got.info, original.info)) << "byte " << byte << " bit " << bit;
            EXPECT_EQ(got.records, original.records) << "byte " << byte << " bit " << bit;
        }
    }
    EXPECT_EQ(refused + loaded, static_cast<int>(package.size() * 8));
    std::cout << package.size() * 8 << " flips: " << refused << " refused, " << loaded << " loaded\n";
}

}  // namespace
