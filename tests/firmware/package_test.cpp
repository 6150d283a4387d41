/*
 * Builds package files in memory, loads each through TFirmWare::LoadPackage and checks what comes
 * out: identity fields, published lines, a refusal reason, a message or a PackageError. The
 * fixture writes the bytes to a temporary folder and ties its reader to its own line list, so a
 * test inspects lines_, GetInfo, refusalReason and messages_ after the load. Together the tests
 * pin the order of judgement: header check, version, build time, device type, then the records.
 * Two tests stand outside the fixture, for the global line list and for turning seconds into a
 * date.
 */
#include "package.h"
#include "package_writer.h"
#include "temp_dir.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>

using namespace vurn;
namespace fs = std::filesystem;

namespace {

using Header = vurn::test::PackageHeader;
using vurn::test::dataLine;
using vurn::test::eofLine;
using vurn::test::headerPlain;
using vurn::test::packageHeader;
using vurn::test::scrambledUnder;

// The least a package must carry after its header: one data record and the
// end record.
std::string smallBody() { return dataLine(0x0101, 0, 0x00, 0x0000, "\x01") + eofLine(0x0202, 1); }

// One reader serves all loads of a test, and messages_ keeps growing across them until the test
// clears it.
class PackageReader : public ::testing::Test {
protected:
    void SetUp() override {
        fw_.setMessageSink([this](const std::string& m) { messages_.push_back(m); });
    }

    std::string write(const std::string& bytes) { return temp_.write("pkg.bin", bytes); }
    // Each load starts from no line list, as the program's one load does.
    bool load(const std::string& bytes) {
        lines_.reset();
        return fw_.LoadPackage(write(bytes));
    }

    // Declaration order matters: dir_ is initialised from temp_ and fw_ from lines_, so each must
    // follow what it uses. Destruction runs the other way, so fw_ goes before the list it
    // publishes into.
    vurn::test::TempDir temp_{"vurn_pkg_"};
    const fs::path& dir_ = temp_.dir();
    std::unique_ptr<TLineList> lines_;
    TFirmWare fw_{lines_};
    std::vector<std::string> messages_;
};

TEST_F(PackageReader, IdentityOfAnAcceptedPackage) {
    const std::string path = write(packageHeader() + smallBody());
    ASSERT_TRUE(fw_.LoadPackage(path));
    ASSERT_NE(lines_, nullptr);
    // The end record is stored as a line too, so one data record gives 2.
    EXPECT_EQ(lines_->size(), 2u);
    const TFirmInfo info = fw_.GetInfo();
    EXPECT_EQ(info.Version, "1.25");
    EXPECT_EQ(info.BuildTime, "1700000000");
    EXPECT_EQ(info.DeviceType, "0F");
    EXPECT_EQ(info.Source, 0);
    EXPECT_EQ(info.FileName, path);
    // 1700000000 s is 2023-11-14 22:13:20 UTC.
    EXPECT_EQ(info.Day, 14);
    EXPECT_EQ(info.Month, 11);
    EXPECT_EQ(info.Year, 23);
    EXPECT_TRUE(messages_.empty());
    EXPECT_EQ(fw_.refusalReason(), "");
}

TEST_F(PackageReader, LinesAreKeptScrambledInPackageOrder) {
    // The explicit length keeps the leading zero byte; from the literal alone the string would be
    // empty.
    const std::string l0 = dataLine(0xBEEF, 0, 0x00, 0x0000, std::string("\x00\x01\x02\xFF", 4));
    const std::string l1 = dataLine(0x0001, 1, 0x00, 0x0004, "");
    const std::string l2 = dataLine(0xFFFF, 2, 0x00, 0x0004, std::string(255, '\x5A'));
    const std::string l3 = eofLine(0x8000, 3);
    ASSERT_TRUE(load(packageHeader() + l0 + l1 + l2 + l3));
    ASSERT_EQ(lines_->size(), 4u);
    const std::string stored[] = {l0, l1, l2, l3};
    const std::uint16_t keys[] = {0xBEEF, 0x0001, 0xFFFF, 0x8000};
    for (std::size_t i = 0; i < 4; ++i) {
        EXPECT_EQ((*lines_)[i].Key, keys[i]) << i;
        // The first two bytes of a line in the file are its key, which is kept in Key; the rest is
        // stored still scrambled.
        EXPECT_EQ((*lines_)[i].Line, stored[i].substr(2)) << i;
    }
    // Two leading bytes and the length byte come before the body: 2 + 1 + 4 = 7 here, 2 + 1 + 259
    // = 262 below.
    EXPECT_EQ((*lines_)[1].Line.size(), 7u);    // length byte 0: 4-byte body
    EXPECT_EQ((*lines_)[2].Line.size(), 262u);  // length byte 255: 259-byte body
}

TEST_F(PackageReader, IdentityFieldsAreTrimmed) {
    struct Case { Header h; std::string version, buildTime; };
    Header blanks;
    Header zeros;
    zeros.versionFill = '\0';
    Header spaced;
    spaced.version = "  1.25";
    spaced.buildTime = "\t 86400";
    const Case cases[] = {{blanks, "1.25", "1700000000"}, {zeros, "1.25", "1700000000"}, {spaced, "1.25", "86400"}};
    for (const Case& c : cases) {
        ASSERT_TRUE(load(packageHeader(c.h) + smallBody()));
        EXPECT_EQ(fw_.GetInfo().Version, c.version);
        EXPECT_EQ(fw_.GetInfo().BuildTime, c.buildTime);
    }
}

TEST_F(PackageReader, BuildDateFromBuildTime) {
    struct Case { const char* seconds; std::uint16_t year, month, day; };
    // Year is an unsigned 16-bit offset from 2000, so 1969 gives -31, held as 65536 - 31 = 65505.
    // Days round down, not towards zero: -1 falls on the last day of 1969.
    const Case cases[] = {
        {"0", 65506, 1, 1},           // 1970 less 2000, modulo 65536
        {"86399", 65506, 1, 1},       // one second short of a day
        {"86400", 65506, 1, 2},
        {"946684799", 65535, 12, 31}, // 1999-12-31 23:59:59
        {"946684800", 0, 1, 1},       // 2000-01-01
        {"951782400", 0, 2, 29},      // 2000-02-29, a leap day
        {"+86400", 65506, 1, 2},
        {"-1", 65505, 12, 31},        // 1969-12-31
        {"4102444800", 100, 1, 1},    // 2100-01-01
    };
    for (const Case& c : cases) {
        Header h;
        h.buildTime = c.seconds;
        ASSERT_TRUE(load(packageHeader(h) + smallBody())) << c.seconds;
        const TFirmInfo info = fw_.GetInfo();
        EXPECT_EQ(info.Year, c.year) << c.seconds;
        EXPECT_EQ(info.Month, c.month) << c.seconds;
        EXPECT_EQ(info.Day, c.day) << c.seconds;
    }
}

TEST_F(PackageReader, WrongHeaderCheckIsRefusedWithTheMessage) {
    Header bad;
    bad.checkAdjust = 1;
    // This package lacks a data record as well, yet the message names the header, because the
    // header is judged before the records.
    const std::string path = write(packageHeader(bad) + eofLine(1, 0));
    EXPECT_FALSE(fw_.LoadPackage(path));
    EXPECT_EQ(messages_, std::vector<std::string>{"Selected file is not valid for\nbad check of the header"});
    EXPECT_EQ(lines_, nullptr);
    const TFirmInfo info = fw_.GetInfo();
    EXPECT_EQ(info.Source, 0);
    // The file name is recorded even when the header check fails; version, build time and device
    // type are filled in only after it holds.
    EXPECT_EQ(info.FileName, path);
    EXPECT_EQ(info.Version, "");
    EXPECT_EQ(info.BuildTime, "");
    EXPECT_EQ(info.DeviceType, "");
}

TEST_F(PackageReader, FreeHeaderAreaTakesPartInTheCheck) {
    // The check byte covers positions 1..57, so a header whose check byte was
    // summed over the identity alone passes only when the free area sums to 0.
    for (const auto& [freeArea, accepted] :
         {std::pair{std::string("\x01", 1), false}, std::pair{std::string("\x01\xFF", 2), true}}) {
        Header h;
        std::string plain = headerPlain(h);  // free area zero: check covers the identity
        // The free area changes after the check byte was computed and before scrambling. 0x01
        // shifts the sum by one, while 0x01 + 0xFF = 0x100 leaves its low byte as it was.
        plain.replace(27, freeArea.size(), freeArea);
        EXPECT_EQ(load(scrambledUnder(0x4321, plain) + smallBody()), accepted);
    }
}

TEST_F(PackageReader, OtherDeviceTypesAreRefusedSilently) {
    // The trimmed type is compared as text, case included, not as a number: "0f" and "F" are
    // refused although both read as 15 in hexadecimal.
    const std::pair<const char*, const char*> types[] = {{"0f", "0f"}, {" F", "F"}, {"F", "F"}, {"00", "00"}, {"1F", "1F"}};
    for (const auto& [type, trimmedType] : types) {
        Header h;
        h.deviceType = type;
        EXPECT_FALSE(load(packageHeader(h) + eofLine(7, 0))) << type;
        EXPECT_EQ(lines_, nullptr);
        const TFirmInfo info = fw_.GetInfo();
        EXPECT_EQ(info.Version, "1.25");
        EXPECT_EQ(info.Year, 23);
        EXPECT_EQ(info.DeviceType, trimmedType);
        EXPECT_EQ(fw_.refusalReason(), std::string("made for device type \"") + trimmedType + "\", not 0F");
    }
    // Nothing above clears messages_, so this covers all five refusals; their reason is found in
    // refusalReason alone.
    EXPECT_TRUE(messages_.empty());
}

TEST_F(PackageReader, ShortPackagesCountMissingBytesAsZero) {
    // The header check still decides; the message says why it failed.
    const std::pair<std::size_t, const char*> cases[] = {
        {0, "the file is empty"},
        {1, "cut inside the header (1 of 60 bytes)"},
        {2, "cut inside the header (2 of 60 bytes)"},
        {30, "cut inside the header (30 of 60 bytes)"},
        {59, "cut inside the header (59 of 60 bytes)"},
    };
    for (const auto& [size, reason] : cases) {
        messages_.clear();
        EXPECT_FALSE(load(packageHeader().substr(0, size))) << size;
        EXPECT_EQ(messages_, std::vector<std::string>{std::string("Selected file is not valid for\n") + reason}) << size;
    }
    // Cutting off a scrambled check byte that happens to be 0 leaves a header
    // that passes: the missing byte reads as zero. Such a package is then
    // refused only because no lines follow.
    std::string full;
    // The counter must be wider than the key: a 16-bit one would wrap from 0xFFFF to 0 and the
    // condition would never turn false.
    for (std::uint32_t key = 0; key <= 0xFFFF; ++key) {
        full = packageHeader({}, static_cast<std::uint16_t>(key));
        if (full.back() == '\0') break;
    }
    ASSERT_EQ(full.back(), '\0');
    EXPECT_FALSE(load(full.substr(0, 59)));
    // A filled-in version proves that the header check passed.
    EXPECT_EQ(fw_.GetInfo().Version, "1.25");
    EXPECT_EQ(fw_.refusalReason(), "no data records");
}

TEST_F(PackageReader, BadBuildTimeRaisesAfterTheVersionIsSet) {
    // Trimming touches only the ends, so "1 2" stays malformed, and a sign needs digits after it:
    // "+86400" is a time, "+" is not.
    for (const char* text : {"", "12a", "0x10", "1 2", "9.5", "+", "-", "+-5"}) {
        Header h;
        h.buildTime = text;
        try {
            load(packageHeader(h));
            // Reached when load returns at all, since a bad build time must raise and not merely
            // answer false.
            ADD_FAILURE() << "no error for \"" << text << '"';
        } catch (const PackageError& e) {
            EXPECT_NE(std::string(e.what()), "");
        }
        const TFirmInfo info = fw_.GetInfo();
        EXPECT_EQ(info.Version, "1.25");
        // Build time is parsed after the version and before the device type, so the type and the
        // date are still blank when it raises.
        EXPECT_EQ(info.DeviceType, "");
        EXPECT_EQ(info.Day, 0);
        EXPECT_EQ(lines_, nullptr);
    }
}

// A package the module could not finish with: it would be put into its
// bootloader and left there. Refused whole, before anything is sent.
TEST_F(PackageReader, IncompletePackagesAreRefusedNamingTheFault) {
    const std::string head = packageHeader();
    const std::string data0 = dataLine(0x1111, 0, 0, 0x0100, "abcdef");
    // Starts at 0x0106 because data0 puts six bytes at 0x0100, which makes the two records
    // contiguous.
    const std::string data1 = dataLine(0x3333, 1, 0, 0x0106, "gh");
    // Type 0x04 is the extended linear address record of Intel HEX. It carries two bytes but
    // nothing to program, so it does not count as a data record.
    const std::string address = dataLine(0x4444, 0, 0x04, 0, std::string("\x00\x01", 2));
    const std::string eof = eofLine(0x2222, 1);
    struct Case { const char* what; std::string bytes; const char* reason; };
    const Case cases[] = {
        {"line check fails", head + dataLine(0x1111, 0, 0, 0x0100, "abcdef", 1) + eof, "bad check at line 1"},
        {"last line check fails", head + data0 + dataLine(0x2222, 1, 1, 0, "", -1), "bad check at line 2"},
        {"one byte where a key belongs", head + data0 + eof + "\x07", "cut inside line 3"},
        {"key only", head + data0 + eof.substr(0, 2), "cut inside line 2"},
        {"head cut short", head + data0 + eof.substr(0, 4), "cut inside line 2"},
        {"body cut short", head + data0 + eof.substr(0, eof.size() - 1), "cut inside line 2"},
        {"header alone", head, "no data records"},
        {"end record alone", head + eof, "no data records"},
        {"address record and end record only", head + address + eof, "no data records"},
        {"no end record", head + data0 + data1,
         "no end record (line 2, the last, is not an end-of-file record)"},
        {"a data line after the end record", head + data0 + eof + data1,
         "line 3 comes after the end record (line 2)"},
        {"a second end record", head + data0 + eof + eofLine(0x5555, 2), "line 3 comes after the end record (line 2)"},
        {"end record with data", head + data0 + dataLine(0x2222, 1, 1, 0, "x"),
         "the end record at line 2 carries data"},
    };
    for (const Case& c : cases) {
        messages_.clear();
        EXPECT_FALSE(load(c.bytes)) << c.what;
        EXPECT_EQ(messages_, std::vector<std::string>{std::string("Selected file is not valid for\n") + c.reason})
            << c.what;
        EXPECT_EQ(fw_.refusalReason(), c.reason) << c.what;
        EXPECT_EQ(lines_, nullptr) << c.what;
    }
    // The second argument of the record helpers runs 0, 0, 1, 1 across these lines and the load
    // still succeeds, so the reader does not require it to count up.
    EXPECT_TRUE(load(head + address + data0 + data1 + eof));
    EXPECT_EQ(lines_->size(), 4u);
    EXPECT_EQ(fw_.refusalReason(), "");
}

TEST_F(PackageReader, BytesFromTheFileAreShownEscaped) {
    Header h;
    h.deviceType = "\xC3\x7F";
    EXPECT_FALSE(load(packageHeader(h) + smallBody()));
    EXPECT_EQ(fw_.refusalReason(), "made for device type \"\\xC3\\x7F\", not 0F");
    h = Header{};
    // An ESC byte could act on a terminal showing the message, so it must appear as the text \x1B.
    // The backslash is doubled to keep it distinct from such an escape.
    h.buildTime = "12\x1B[2J\\";
    try {
        load(packageHeader(h) + smallBody());
        ADD_FAILURE() << "no error for a build time with control codes";
    } catch (const PackageError& e) {
        EXPECT_EQ(std::string(e.what()), "'12\\x1B[2J\\\\' is not a valid build time (decimal seconds expected)");
    }
}

TEST_F(PackageReader, LongPathIsCutTo255Characters) {
    fs::path deep = dir_;
    while (deep.string().size() < 300) deep /= std::string(60, 'd');
    fs::create_directories(deep);
    const std::string path = (deep / "package.bin").string();
    // The temporary stream closes at the end of this statement, so the bytes are in the file
    // before the load opens it.
    std::ofstream(path, std::ios::binary) << packageHeader() + smallBody();
    ASSERT_TRUE(fw_.LoadPackage(path));
    // The file was opened by its full path; only the recorded name is cut, so FileName cannot
    // reopen it.
    EXPECT_EQ(fw_.GetInfo().FileName, path.substr(0, 255));
}

TEST_F(PackageReader, UnreadableFileRaisesAndKeepsTheSourceUnset) {
    const fs::path big = dir_ / "huge.bin";
    std::ofstream(big, std::ios::binary).close();
    fs::resize_file(big, 65u * 1024u * 1024u);  // sparse, costs no disk
    EXPECT_THROW(fw_.LoadPackage(big.string()), PackageError);
    EXPECT_EQ(fw_.GetInfo().Source, 0);
    // A package refused for its contents keeps its file name, but one that raises here leaves the
    // name empty.
    EXPECT_EQ(fw_.GetInfo().FileName, "");
    EXPECT_EQ(lines_, nullptr);
}

TEST_F(PackageReader, MissingFileOrEmptyPathSelectsTheBuiltInPackage) {
    // A directory is treated like a missing file. The fallback does not extend to a file that
    // exists but is too large, which raises instead.
    for (const std::string& path : {std::string(), (dir_ / "no-such-file.bin").string(), dir_.string()}) {
        lines_.reset();
        ASSERT_TRUE(fw_.LoadPackage(path)) << path;
        const TFirmInfo info = fw_.GetInfo();
        EXPECT_EQ(info.Source, 1);
        EXPECT_EQ(info.FileName, "");
        EXPECT_EQ(info.Version, "1.25");
        EXPECT_EQ(info.DeviceType, "0F");
        ASSERT_NE(lines_, nullptr);
        EXPECT_GT(lines_->size(), 1000u);
    }
}

TEST(ProgramReader, DefaultReaderFillsTheGlobalLineList) {
    // A reader built without a list publishes into this global, so other tests in the same program
    // must leave it null.
    ASSERT_EQ(LineList, nullptr);
    TFirmWare reader;
    reader.setMessageSink([](const std::string& m) { ADD_FAILURE() << m; });
    ASSERT_TRUE(reader.LoadPackage(""));
    ASSERT_NE(LineList, nullptr);
    EXPECT_FALSE(LineList->empty());
    // Restores the null that the first assertion needs if the test is repeated in one process.
    LineList.reset();
}

TEST(SecondsToDate, TimeOfDayAndCalendar) {
    // 1700000000 is 19675 whole days and 80000 seconds, and 80000 = 22 * 3600 + 13 * 60 + 20.
    const DateTime d = secondsToDate(1700000000);
    EXPECT_EQ(d.year, 2023);
    EXPECT_EQ(d.month, 11);
    EXPECT_EQ(d.day, 14);
    EXPECT_EQ(d.hour, 22);
    EXPECT_EQ(d.minute, 13);
    EXPECT_EQ(d.second, 20);
    const DateTime before = secondsToDate(-1);
    EXPECT_EQ(before.year, 1969);
    EXPECT_EQ(before.hour, 23);
    EXPECT_EQ(before.second, 59);
    EXPECT_NO_THROW(secondsToDate(999999999999999));
    // The first value, some 31 million years ahead, still converts; the largest 64-bit count must
    // raise and not overflow.
    EXPECT_THROW(secondsToDate(INT64_MAX), std::out_of_range);
}

}  // namespace
