// With a records service set, the records file is the station's outbox: the
// setting decides where it is and whether delivery can start, and whatever is
// wrong with the way to the service, records are still kept.
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <cstring>
#include <filesystem>

#include "site_records.h"
#include "temp_dir.h"

namespace vurn {
namespace {

TEST(SiteRecordsOutbox, SettingDecidesOutboxAndDelivery) {
    const struct {
        const char* conf;
        RecordsOverrides overrides;
        mode_t tokenMode;
        const char* outbox;   // under the test's folder; "" for no records file
        bool delivers;
        const char* problem;  // "" for none
    } cases[] = {
        // Only a server: the outbox is made in the user's data folder.
        {"server = http://127.0.0.1:8480\ntoken-file = TOKEN\n", {}, 0600, "data/records.jsonl", true, ""},
        {"file = FILE\nserver = https://r.example\ntoken-file = TOKEN\n", {}, 0600, "site.jsonl", true, ""},
        // The command line's over the setting's.
        {"file = FILE\nserver = ftp://wrong\n", {"http://127.0.0.1:1", "TOKEN"}, 0600, "site.jsonl", true, ""},
        {"file = FILE\n", {"http://127.0.0.1:1", "TOKEN"}, 0600, "site.jsonl", true, ""},
        // Kept, but not delivered until the setting is mended.
        {"server = http://127.0.0.1:8480\n", {}, 0600, "data/records.jsonl", false, "no token file"},
        {"file = FILE\nserver = records.example\ntoken-file = TOKEN\n", {}, 0600, "site.jsonl", false,
         "is not an http:// or https:// address"},
        // The token in clear on the network only when the site says so.
        {"file = FILE\nserver = http://records.example:8480\ntoken-file = TOKEN\n", {}, 0600, "site.jsonl", false,
         "is plain http:// off this computer"},
        {"file = FILE\nserver = http://127.0.0.1.example/\ntoken-file = TOKEN\n", {}, 0600, "site.jsonl", false,
         "is plain http:// off this computer"},
        {"file = FILE\nserver = http://records.example:8480\ntoken-file = TOKEN\nallow-plain-http = yes\n", {},
         0600, "site.jsonl", true, ""},
        {"file = FILE\nserver = http://[::1]:8480/\ntoken-file = TOKEN\n", {}, 0600, "site.jsonl", true, ""},
        {"file = FILE\nserver = http://localhost:8480\ntoken-file = TOKEN\n", {}, 0600, "site.jsonl", true, ""},
        // Delivery starts and reads the token again each time: mending the
        // file's mode needs no restart.
        {"file = FILE\nserver = http://127.0.0.1:1\ntoken-file = TOKEN\n", {}, 0644, "site.jsonl", true,
         "chmod 600"},
        {"file = FILE\nserver = http://127.0.0.1:1\ntoken-file = MISSING\n", {}, 0600, "site.jsonl", true,
         "records wait in"},
        // A typing error in the setting: nothing written, nothing sent.
        {"server = http://127.0.0.1:8480\ntoken-fle = TOKEN\n", {}, 0600, "", false, "unknown key \"token-fle\""},
    };
    for (const auto& c : cases) {
        test::TempDir dir("site_records_");
        std::filesystem::create_directories(dir.path("site"));
        const std::string token = dir.write("token", "0123456789abcdef0123456789abcdef\n");
        ::chmod(token.c_str(), c.tokenMode);
        const auto resolve = [&](std::string text) {
            for (const auto& [name, value] :
                 {std::pair{"MISSING", dir.path("missing")}, {"TOKEN", token}, {"FILE", dir.path("site.jsonl")}})
                for (std::size_t at; (at = text.find(name)) != std::string::npos;) text.replace(at, std::strlen(name), value);
            return text;
        };
        dir.write("site/records.conf", resolve(c.conf));
        RecordsOverrides overrides{c.overrides.server, resolve(c.overrides.tokenFile)};
        SiteRecords records(SettingsFolders{{dir.path("site")}, "", dir.path("data")}, overrides);

        const std::string problems = records.problems().empty() ? "" : records.problems().front();
        if (*c.problem) EXPECT_NE(problems.find(c.problem), std::string::npos) << c.conf << "\n" << problems;
        else EXPECT_TRUE(records.problems().empty()) << c.conf << "\n" << problems;
        EXPECT_EQ(records.delivery().has_value(), c.delivers) << c.conf;
        if (records.delivery()) EXPECT_EQ(records.delivery()->recordsFile, dir.path(c.outbox)) << c.conf;

        ModuleRecord record;
        record.recordId = "0b6c1e9a-0000-4000-8000-000000000001";
        std::string error;
        EXPECT_TRUE(records.keep(record, error)) << error;
        if (*c.outbox) EXPECT_TRUE(std::filesystem::file_size(dir.path(c.outbox)) > 0) << c.conf;
        else EXPECT_FALSE(std::filesystem::exists(dir.path("data/records.jsonl"))) << c.conf;
    }
}

}  // namespace
}  // namespace vurn
