/*
 * Checks how the simulator's command line becomes settings, for one module or several. Options
 * before the first --module are common to all modules, and those after it belong to the module
 * named. The parsed result is read both as the common settings and as one entry per module, whose
 * output paths must not collide. A refusal has to come with an error text that points to the
 * argument at fault.
 */
#include "sim_options.h"

#include <gtest/gtest.h>

using namespace vurn;

TEST(SimOptions, BootloaderAnswersBootFramesOnlyUnlessAsked) {
    SimOptions o;
    std::string error;
    ASSERT_TRUE(parseSimOptions({}, o, error)) << error;
    EXPECT_FALSE(o.module.bootAnswersPresence);
}

TEST(SimOptions, ReadsEverySetting) {
    SimOptions o;
    std::string error;
    ASSERT_TRUE(parseSimOptions({"--link", "/tmp/v", "--app-version", "123150309", "--boot-status", "8f",
                                 "--boot-answers-presence",
                                 "--erase-ms", "20", "--flash-size", "4096", "--events", "3", "--isp-outcome",
                                 "same-version", "--pace", "57600", "--whole-replies", "--flash-out", "f.hex", "--report", "r.jsonl",
                                 "--exit-after-isp", "--seed", "9", "--fault", "drop:2", "--fault", "late:1=30"},
                                o, error))
        << error;
    EXPECT_EQ(o.link, "/tmp/v");
    EXPECT_EQ(o.module.appVersion, "123150309");
    // The status is read as hexadecimal without a prefix, so "8f" is 0x8F.
    EXPECT_EQ(o.module.bootStatus, 0x8F);
    EXPECT_TRUE(o.module.bootAnswersPresence);
    EXPECT_EQ(o.module.eraseMs, 20u);
    EXPECT_EQ(o.module.flashSize, 4096u);
    EXPECT_EQ(o.module.storedEvents, 3u);
    EXPECT_EQ(o.module.ispOutcome, IspOutcome::SameVersion);
    EXPECT_EQ(o.module.paceBaud, 57600u);
    EXPECT_TRUE(o.module.wholeReplies);
    EXPECT_EQ(o.flashOut, "f.hex");
    EXPECT_EQ(o.report, "r.jsonl");
    EXPECT_TRUE(o.exitAfterIsp);
    EXPECT_EQ(o.module.seed, 9u);
    // A repeated --fault adds to the list in the order given, where a repeated single value would
    // replace the earlier one.
    ASSERT_EQ(o.module.faults.size(), 2u);
    EXPECT_EQ(o.module.faults[1].kind, FaultKind::LateReply);
    EXPECT_EQ(o.module.faults[1].amount, 30u);
}

TEST(SimOptions, RefusesBadArgumentsByName) {
    // Among these are values just past a limit, such as 100 read as hexadecimal, which no longer
    // fits a byte, and 99999999999, which does not fit 32 bits. Trailing characters and exponents
    // are refused as well, and so is an option whose value is missing.
    const std::vector<std::vector<std::string>> bad = {
        {"--app-version", "12315030"},   {"--app-version", "123320309"}, {"--app-version", "12315030x"},
        {"--boot-status", "100"},        {"--boot-status", "zz"},        {"--erase-ms", "-1"},
        {"--flash-size", "0"},           {"--flash-size", "99999999999"}, {"--pace", "0"},
        {"--isp-outcome", "maybe"},      {"--fault", "melt"},            {"--link"},
        {"--seed", "1e3"},               {"--frobnicate"},
    };
    for (const auto& args : bad) {
        SimOptions o;
        std::string error;
        EXPECT_FALSE(parseSimOptions(args, o, error)) << args[0];
        // The message must name the option, so that a user can find it in a long command line.
        EXPECT_NE(error.find(args[0]), std::string::npos) << error;
    }
}

TEST(SimOptions, NumbersEachModulesPathsBeforeTheExtension) {
    const struct {
        const char* path;
        const char* third;
    } rows[] = {
        {"/tmp/vurn", "/tmp/vurn-3"},
        {"out.hex", "out-3.hex"},
        {"/tmp/run.d/flash.tar.hex", "/tmp/run.d/flash.tar-3.hex"},
        {"/tmp/run.d/vurn", "/tmp/run.d/vurn-3"},  // a dot in a folder is no extension
        {".hidden", ".hidden-3"},
    };
    // The number goes before the last dot of the file name only, and a dot that starts the name
    // does not count as an extension.
    for (const auto& row : rows) EXPECT_EQ(numberedPath(row.path, 3), row.third) << row.path;
}

TEST(SimOptions, SeveralModulesShareTheCommonOptionsAndKeepTheirOwn) {
    SimOptions o;
    std::string error;
    ASSERT_TRUE(parseSimOptions({"--pace", "57600", "--fault", "drop:2", "--link", "/tmp/v", "--flash-out", "f.hex",
                                 "--modules", "3", "--module", "2", "--fault", "hangup:1", "--pace", "9600",
                                 "--module", "3", "--link", "/tmp/third"},
                                o, error))
        << error;
    ASSERT_EQ(o.modules.size(), 3u);
    // Module 2 replaces the common pace but adds its fault to the common one, which makes two.
    // Module 3 names its own link, which is used without a number, while its flash file still
    // comes from the common path and becomes f-3.hex.
    const struct {
        std::uint32_t pace;
        std::size_t faults;
        const char* link;
        const char* flashOut;
    } rows[] = {
        {57600, 1, "/tmp/v-1", "f-1.hex"},
        {9600, 2, "/tmp/v-2", "f-2.hex"},
        {57600, 1, "/tmp/third", "f-3.hex"},
    };
    for (std::size_t k = 0; k < 3; ++k) {
        const ModuleOptions& m = o.modules[k];
        // Modules are numbered from 1 on the command line, but the list starts at 0.
        EXPECT_EQ(m.module.paceBaud, rows[k].pace) << k + 1;
        EXPECT_EQ(m.module.faults.size(), rows[k].faults) << k + 1;
        EXPECT_EQ(m.link, rows[k].link) << k + 1;
        EXPECT_EQ(m.flashOut, rows[k].flashOut) << k + 1;
    }
    // A module's own faults come after the common ones.
    EXPECT_EQ(o.modules[1].module.faults.back().kind, FaultKind::HangUp);
}

TEST(SimOptions, OneModuleKeepsItsPathsAsGiven) {
    SimOptions o;
    std::string error;
    ASSERT_TRUE(parseSimOptions({"--link", "/tmp/v", "--report", "r.jsonl"}, o, error)) << error;
    // Even without --modules there is one entry, so a caller can walk the list in either case.
    ASSERT_EQ(o.modules.size(), 1u);
    EXPECT_EQ(o.modules[0].link, "/tmp/v");
    EXPECT_EQ(o.modules[0].report, "r.jsonl");
}

TEST(SimOptions, RefusesBadModuleSectionsSayingWhy) {
    // Options for the whole run are refused inside a section, and an error within a section names
    // its module first. In the row with /tmp/v, the clash appears only after numbering: module 1
    // gets /tmp/v-1 from the common path, and module 2 asks for that same name.
    const struct {
        std::vector<std::string> args;
        const char* says;
    } rows[] = {
        {{"--modules", "0"}, "--modules"},
        {{"--modules", "257"}, "--modules"},
        {{"--modules", "2", "--module", "3", "--pace", "9600"}, "only 2 module(s)"},
        {{"--modules", "2", "--module", "0"}, "--module"},
        {{"--modules", "2", "--module", "2", "--module", "2"}, "given twice"},
        {{"--modules", "2", "--module", "2", "--exit-after-isp"}, "before the first --module"},
        {{"--modules", "2", "--module", "2", "--modules", "4"}, "before the first --module"},
        {{"--modules", "2", "--module", "1", "--pace", "0"}, "--module 1: --pace"},
        {{"--modules", "2", "--module", "1", "--melt"}, "--module 1: unknown argument"},
        {{"--modules", "2", "--link", "/tmp/v", "--module", "2", "--link", "/tmp/v-1"}, "both use /tmp/v-1"},
        {{"--modules", "2", "--module", "1", "--report", "r", "--module", "2", "--report", "r"}, "both use r"},
    };
    for (const auto& row : rows) {
        SimOptions o;
        std::string error;
        EXPECT_FALSE(parseSimOptions(row.args, o, error)) << row.says;
        EXPECT_NE(error.find(row.says), std::string::npos) << error;
    }
}
