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
    ASSERT_EQ(o.module.faults.size(), 2u);
    EXPECT_EQ(o.module.faults[1].kind, FaultKind::LateReply);
    EXPECT_EQ(o.module.faults[1].amount, 30u);
}

TEST(SimOptions, RefusesBadArgumentsByName) {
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
        EXPECT_NE(error.find(args[0]), std::string::npos) << error;
    }
}
