/*
 * Checks how the text of a records.conf becomes a RecordsSettings, first from literal text and
 * then from files in several folders. The first two tests pass text straight to readRecordsConf,
 * which fills the object it is given and puts a message in its problems list for a line it cannot
 * use. The last test goes through readRecordsSettings, which looks in the folders itself, so it
 * needs real files on disk.
 */
#include <gtest/gtest.h>

#include "records_settings.h"
#include "temp_dir.h"

namespace vurn {
namespace {

TEST(RecordsConf, LinesAndTheirProblems) {
    const struct {
        const char* text;
        const char* file;
        const char* station;
        const char* problem;  // "" for none
    } cases[] = {
        {"file = /var/log/r.jsonl\n", "/var/log/r.jsonl", "", ""},
        {"  file=/r.jsonl  \r\nstation =  bench 3 \n", "/r.jsonl", "bench 3", ""},
        {"# file = /no\n\n   \n# station = x\n", "", "", ""},
        {"station = a = b\n", "", "a = b", ""},  // the first '=' parts key and value
        {"file = /r\nfile = /s\n", "/s", "", ""},  // the later line wins
        {"file /r.jsonl\n", "", "", "r.conf line 1: \"file /r.jsonl\" is not `key = value`"},
        {"\nstaton = bench\n", "", "", "r.conf line 2: unknown key \"staton\" (known: file, station, operator, "
                                      "server, token-file, ca-file, allow-plain-http)"},
        {"= x\n", "", "", "r.conf line 1: unknown key \"\""},
    };
    for (const auto& c : cases) {
        // Each row gets a new object, so a value or a problem from one row cannot satisfy the
        // next.
        RecordsSettings settings;
        readRecordsConf("r.conf", c.text, settings);
        EXPECT_EQ(settings.file, c.file) << c.text;
        EXPECT_EQ(settings.station, c.station) << c.text;
        if (*c.problem) {
            // Stops the test before problems[0] is read from an empty list. The message is then
            // matched as a part, so text around it may change.
            ASSERT_EQ(settings.problems.size(), 1u) << c.text;
            EXPECT_NE(settings.problems[0].find(c.problem), std::string::npos) << settings.problems[0];
        } else {
            // GoogleTest evaluates the streamed values only when the check fails, so front() is
            // not called on an empty list.
            EXPECT_TRUE(settings.problems.empty()) << c.text << settings.problems.front();
        }
    }
}

TEST(RecordsConf, TheRecordsServiceKeys) {
    RecordsSettings settings;
    readRecordsConf("r.conf",
                    "server = https://records.example:8480/\ntoken-file = /etc/flashvurn480/token\n"
                    "ca-file = /etc/flashvurn480/site-ca.pem\n",
                    settings);
    EXPECT_TRUE(settings.problems.empty());
    EXPECT_EQ(settings.server, "https://records.example:8480/");
    EXPECT_EQ(settings.tokenFile, "/etc/flashvurn480/token");
    EXPECT_EQ(settings.caFile, "/etc/flashvurn480/site-ca.pem");
}

// The site's file first, then the user's, key by key: the user changes the
// operator and keeps the site's records file.
TEST(RecordsConf, LaterFolderOverridesKeyByKey) {
    test::TempDir dir("records_conf_");
    std::filesystem::create_directories(dir.path("site"));
    std::filesystem::create_directories(dir.path("user"));
    dir.write("site/records.conf", "file = /srv/records.jsonl\noperator = site\nstation = s1\n");
    dir.write("user/records.conf", "operator = me\n");
    // The first site folder does not exist and must be passed over without a problem.
    const RecordsSettings settings =
        readRecordsSettings(SettingsFolders{{dir.path("missing"), dir.path("site")}, dir.path("user"), {}});
    EXPECT_TRUE(settings.problems.empty());
    EXPECT_EQ(settings.file, "/srv/records.jsonl");
    EXPECT_EQ(settings.station, "s1");
    EXPECT_EQ(settings.operatorName, "me");
}

}  // namespace
}  // namespace vurn
