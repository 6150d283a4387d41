// The service as a process on each database: who may do what, bad input,
// resends, and what the reads give back.
#include <gtest/gtest.h>

#include "records_service.h"

namespace vurn::test {
namespace {

using nlohmann::json;

// Runs the service once for each database on offer and speaks to it over HTTP as its clients
// would. The fixture makes a fresh station token and a fresh viewer token, then starts the
// service; a test posts batches as the station through postJson and reads them back as the viewer.
// ownRecords narrows a read to the fixture's own station, so counts such as "31 rows" hold even
// where other tests have left rows in the same database. Writes and reads meet in the database
// alone, so what a test reads back is what the service really stored.
class RecordsApi : public ::testing::TestWithParam<std::string> {
protected:
    // The tokens are written to the database before the service starts, though it need not be so:
    // the first test adds and revokes one while the service is running.
    RecordsApi() : dir_("records_api_"), database_(databaseUrl(GetParam(), dir_)) {
        station_ = uniqueName("station");
        stationToken_ = addToken("add-station", station_, database_, dir_);
        viewerToken_ = addToken("add-viewer", uniqueName("viewer"), database_, dir_);
        service_ = std::make_unique<RunningService>(dir_, database_);
    }

    // Posts as the station and gives back the parsed answer. A wrong status is noted but the body
    // is still parsed; no response gives a null value, and a body that is not JSON a discarded one
    // instead of an exception.
    json postJson(const json& batch) {
        const auto res = service_->post(stationToken_, batch.dump());
        EXPECT_TRUE(res);
        if (!res) return {};
        EXPECT_EQ(res->status, 200) << res->body;
        return json::parse(res->body, nullptr, false);
    }

    // `more` is put behind the station filter as it stands, so it has to begin with "&" and be
    // percent-encoded already.
    std::vector<json> ownRecords(const std::string& more = "") {
        return readBack(*service_, viewerToken_, "station=" + station_ + more);
    }

    // The order of these members matters: database_ is made from dir_, and service_, declared
    // last, is destroyed first, while its directory still exists.
    TempDir dir_;
    std::string database_;
    std::string station_, stationToken_, viewerToken_;
    std::unique_ptr<RunningService> service_;
};

// A token the service doesn't know, or no longer accepts, gets 401; a good token of the wrong kind
// gets 403. The health check asks for none.
TEST_P(RecordsApi, OnlyTheRightTokenGetsIn) {
    const std::string revokedName = uniqueName("gone");
    const std::string revoked = addToken("add-station", revokedName, database_, dir_);
    ASSERT_EQ(runRecords({"revoke", revokedName, "--database", database_}, dir_).exitCode, 0);
    const std::string unknown(64, 'f');
    // One valid record serves the write cases, so the token alone decides the status, and a write
    // let in by mistake would show in the count afterwards.
    const std::string batch = json::array({sampleRecord()}).dump();
    struct Case {
        const char* who;
        std::string token;
        bool write;
        std::string path;
        int status;
    };
    const Case cases[] = {
        {"no token, write", "", true, "/api/v1/records", 401},
        {"no token, read", "", false, "/api/v1/records", 401},
        {"no token, csv", "", false, "/api/v1/records.csv", 401},
        {"no token, summary", "", false, "/api/v1/summary", 401},
        {"no token, health", "", false, "/healthz", 200},
        {"unknown token, write", unknown, true, "/api/v1/records", 401},
        {"unknown token, read", unknown, false, "/api/v1/records", 401},
        {"revoked token, write", revoked, true, "/api/v1/records", 401},
        {"revoked token, read", revoked, false, "/api/v1/records", 401},
        {"viewer writes", viewerToken_, true, "/api/v1/records", 403},
        {"station reads", stationToken_, false, "/api/v1/records", 403},
        {"station reads csv", stationToken_, false, "/api/v1/records.csv", 403},
        {"station reads summary", stationToken_, false, "/api/v1/summary", 403},
        {"viewer reads", viewerToken_, false, "/api/v1/records", 200},
        {"viewer reads csv", viewerToken_, false, "/api/v1/records.csv", 200},
        {"viewer reads summary", viewerToken_, false, "/api/v1/summary", 200},
        {"station writes", stationToken_, true, "/api/v1/records", 200},
    };
    // The request's kind comes from `write`, not from the path: the same /api/v1/records is posted
    // to or read.
    for (const auto& c : cases) {
        const auto res = c.write ? service_->post(c.token, batch, c.path) : service_->get(c.token, c.path);
        ASSERT_TRUE(res) << c.who;
        EXPECT_EQ(res->status, c.status) << c.who << ": " << res->body;
    }
    // Only the station's own write went in.
    EXPECT_EQ(ownRecords().size(), 1u);
    // The revoked station would have written under its own name, which ownRecords doesn't look at,
    // so it is asked for separately.
    EXPECT_TRUE(readBack(*service_, viewerToken_, "station=" + revokedName).empty());
    // A token is the key to everything: the log never shows one.
    const std::string log = service_->log();
    // Checked last, when these tokens have been through requests both accepted and refused.
    for (const auto& token : {stationToken_, viewerToken_, revoked})
        EXPECT_EQ(log.find(token), std::string::npos) << "token in the log:\n" << log;
}

// Two kinds of refusal meet here. A body that can't be taken as a batch gets a 4xx status with an
// error; an array whose element is no good record gets 200, and the element is refused inside the
// answer.
TEST_P(RecordsApi, BadInputIsRefusedWithWhyAndNeverStored) {
    std::string oversized = "[";
    while (oversized.size() <= 1024 * 1024) oversized += sampleRecord().dump() + ",";
    // The comma after the last record becomes the closing bracket, so the text is a valid array of
    // valid records and its size is the one thing left to refuse.
    oversized.back() = ']';
    // Kept as text so that the deep field can be spliced in: without its last character, the
    // closing brace, it takes ,"x":[[...]]} and is a good record but for the nesting.
    const std::string deepRecord = sampleRecord().dump();
    struct Case {
        const char* what;
        std::string body;
        int status;
        const char* error;
    };
    // An empty `error` marks the bodies that are arrays and so pass as a whole; that their
    // elements were not stored is seen after the loop.
    const Case cases[] = {
        {"not JSON", "{\"schema\":", 400, "not JSON"},
        {"one object, not an array", sampleRecord().dump(), 400, "JSON array"},
        {"not UTF-8", "[\"\xfe\xff\"]", 400, "not UTF-8"},
        {"nested a hundred thousand deep", std::string(100000, '[') + std::string(100000, ']'), 200, ""},
        // Written out again, it would overflow the service's stack.
        {"a record with a field nested a hundred thousand deep",
         "[" + deepRecord.substr(0, deepRecord.size() - 1) + ",\"x\":" + std::string(100000, '[') +
             std::string(100000, ']') + "}]",
         200, ""},
        {"over 1 MiB", oversized, 413, "over 1 MiB"},
        {"empty", "", 400, "not JSON"},
    };
    for (const auto& c : cases) {
        const auto res = service_->post(stationToken_, c.body);
        ASSERT_TRUE(res) << c.what;
        EXPECT_EQ(res->status, c.status) << c.what << ": " << res->body.substr(0, 200);
        const auto answer = json::parse(res->body, nullptr, false);
        // value() throws on anything but an object, so a body that isn't one has to stop the test
        // here.
        ASSERT_TRUE(answer.is_object()) << c.what << ": " << res->body.substr(0, 200);
        if (*c.error) {
            EXPECT_NE(answer.value("error", "").find(c.error), std::string::npos) << c.what << ": " << res->body;
        }
    }
    // Covers the two cases answered with 200 as well: their status alone doesn't tell that the
    // element was refused.
    EXPECT_TRUE(ownRecords().empty());
    // The process must still be answering after the deeply nested bodies.
    EXPECT_EQ(service_->get("", "/healthz")->status, 200);
}

// Five records go in one batch, good at 0 and 2, bad at 1, 3 and 4. The bad ones must neither hold
// back their neighbours nor shift the indexes in the answer.
TEST_P(RecordsApi, BadRecordIsRefusedByNameWhileTheGoodOnesAreStored) {
    json good = sampleRecord();
    json tricky = sampleRecord();
    // Stored as the text it is: NUL, quotes, SQL, a formula, non-ASCII.
    tricky["module_id"] = std::string("SN\0-1\"'; DROP TABLE records; --", 31);
    tricky["reason"] = "Robert'); DELETE FROM tokens;-- «ü»";
    // The lengths 31 and 9 are needed for the NULs: built from the bare literals, the strings
    // would end at them, as "SN" and "no".
    tricky["outcome"] = std::string("no\0answer", 9);
    json missing = sampleRecord();
    missing.erase("time");
    json wrongType = sampleRecord();
    wrongType["lines_written"] = "2048";
    json newer = sampleRecord();
    newer["schema"] = 2;
    const auto answer = postJson(json::array({good, missing, tricky, wrongType, newer}));
    ASSERT_TRUE(answer.is_object());
    EXPECT_EQ(answer["stored"], 2);
    EXPECT_EQ(answer["refused"], 3);
    const auto& results = answer["results"];
    ASSERT_EQ(results.size(), 5u);
    // The index in the batch, counted from 0, with a part of the reason expected there.
    const std::pair<std::size_t, const char*> refusals[] = {
        {1, "\"time\" is missing"}, {3, "\"lines_written\" must be an integer"}, {4, "unknown \"schema\" 2"}};
    for (const auto& [index, why] : refusals) {
        EXPECT_EQ(results[index]["status"], "refused") << index;
        EXPECT_EQ(results[index]["index"], index);
        EXPECT_NE(results[index]["why"].get<std::string>().find(why), std::string::npos) << results[index];
    }
    // A refused record is still named by its record_id where it has one, so the sender can tell
    // which it was.
    EXPECT_EQ(results[1]["record_id"], missing["record_id"]);
    EXPECT_EQ(results[0]["status"], "stored");
    EXPECT_EQ(results[2]["status"], "stored");

    const auto stored = ownRecords();
    ASSERT_EQ(stored.size(), 2u);
    // The stored record comes back with the token's station in it, so the expected ones get it too
    // before they are compared whole.
    tricky["station"] = station_;
    good["station"] = station_;
    // Which of the two comes first is left open; each must match one of the rows in full.
    EXPECT_TRUE(stored[0] == tricky || stored[1] == tricky) << stored[0] << "\n" << stored[1];
    EXPECT_TRUE(stored[0] == good || stored[1] == good);
    // The odd texts are found by their exact value, NUL and all.
    const auto byModule = readBack(*service_, viewerToken_, "module_id=SN%00-1%22'%3B%20DROP%20TABLE%20records%3B%20--");
    ASSERT_EQ(byModule.size(), 1u);
    EXPECT_EQ(byModule[0]["record_id"], tricky["record_id"]);
    EXPECT_EQ(readBack(*service_, viewerToken_, "station=" + station_ + "&outcome=no%00answer").size(), 1u);
}

// What makes a record the same is its record_id. A resend is answered with "already stored", not
// with an error, so a station that missed the answer can send the batch again.
TEST_P(RecordsApi, ResentBatchesNeverMakeASecondRow) {
    std::vector<json> records;
    for (int i = 0; i < 30; ++i) records.push_back(sampleRecord());
    // The batches share ten records: this one holds 0 to 19, the next 10 to 29. Sending the second
    // after the first therefore stores 20 to 29 and finds 10 to 19 already there.
    const json first(std::vector<json>(records.begin(), records.begin() + 20));
    const json overlapping(std::vector<json>(records.begin() + 10, records.end()));
    const auto one = postJson(first);
    EXPECT_EQ(one["stored"], 20);
    const auto again = postJson(first);
    EXPECT_EQ(again["stored"], 0);
    EXPECT_EQ(again["already_stored"], 20);
    for (const auto& result : again["results"]) EXPECT_EQ(result["status"], "already stored");
    const auto mixed = postJson(overlapping);
    EXPECT_EQ(mixed["stored"], 10);
    EXPECT_EQ(mixed["already_stored"], 10);
    // The same record twice in one batch: stored once, then named as already there.
    const json twice = sampleRecord();
    const auto doubled = postJson(json::array({twice, twice}));
    EXPECT_EQ(doubled["results"][0]["status"], "stored");
    EXPECT_EQ(doubled["results"][1]["status"], "already stored");
    // A resend that says another thing is still the first one's row.
    json changed = records[0];
    // The record_id stays that of records[0], so the new outcome is dropped and the row keeps its
    // first content.
    changed["outcome"] = "declined";
    EXPECT_EQ(postJson(json::array({changed}))["already_stored"], 1);
    // 20 from the first batch, 10 new ones from the overlapping batch and the doubled record once
    // make 31; the changed resend adds none.
    EXPECT_EQ(ownRecords().size(), 31u);
    EXPECT_TRUE(ownRecords("&outcome=declined").empty());
}

// A station named in the record is replaced, not refused: postJson still expects 200, and the row
// is found under the token's name.
TEST_P(RecordsApi, StationIsTheTokensNameWhateverTheRecordSays) {
    json record = sampleRecord();
    record["station"] = "someone-else";
    postJson(json::array({record}));
    EXPECT_TRUE(readBack(*service_, viewerToken_, "station=someone-else").empty());
    const auto stored = ownRecords();
    ASSERT_EQ(stored.size(), 1u);
    EXPECT_EQ(stored[0]["station"], station_);
}

// The rows are posted oldest first, so the newest-first order can't come from the order of
// insertion. They lie on three days, one of them in the last second of its day, to try the edges
// of the day filters.
TEST_P(RecordsApi, ReadsFilterNewestFirstAndSummarisePerStationAndDay) {
    const struct {
        const char* time;
        const char* outcome;
        const char* moduleId;
    } rows[] = {
        {"2026-12-15T08:00:00Z", "programmed", "A"},  {"2026-12-16T08:00:00Z", "programmed", "B"},
        {"2026-12-16T09:00:00Z", "no answer", "C"},   {"2026-12-16T10:00:00Z", "programmed", "C"},
        {"2026-12-17T23:59:59Z", "declined", nullptr},
    };
    json batch = json::array();
    for (const auto& row : rows) {
        json record = sampleRecord(row.time, row.outcome);
        // A record that starts later than its time is refused, so both are set to the same moment.
        record["started"] = row.time;
        if (row.moduleId) record["module_id"] = row.moduleId;
        batch.push_back(record);
    }
    postJson(batch);
    // The time tells the five rows apart, so a list of times shows both which rows came and in
    // what order.
    const auto times = [&](const std::string& query) {
        std::vector<std::string> found;
        for (const auto& record : ownRecords(query)) found.push_back(record["time"]);
        return found;
    };
    using Times = std::vector<std::string>;
    EXPECT_EQ(times(""), (Times{"2026-12-17T23:59:59Z", "2026-12-16T10:00:00Z", "2026-12-16T09:00:00Z",
                                "2026-12-16T08:00:00Z", "2026-12-15T08:00:00Z"}));
    // A bare day as `until` reaches to its last second; taken as midnight, it would lose the three
    // rows of the 16th.
    EXPECT_EQ(times("&since=2026-12-16&until=2026-12-16"),
              (Times{"2026-12-16T10:00:00Z", "2026-12-16T09:00:00Z", "2026-12-16T08:00:00Z"}));
    EXPECT_EQ(times("&until=2026-12-17"), times(""));
    // Both ends are inclusive: a range of a single instant still finds the row at that instant.
    EXPECT_EQ(times("&since=2026-12-16T09:00:00Z&until=2026-12-16T09:00:00Z"), (Times{"2026-12-16T09:00:00Z"}));
    EXPECT_EQ(times("&module_id=C"), (Times{"2026-12-16T10:00:00Z", "2026-12-16T09:00:00Z"}));
    // The limit counts after filtering and sorting: of three programmed rows the newest two stay,
    // and the one of the 15th falls away.
    EXPECT_EQ(times("&outcome=programmed&limit=2"), (Times{"2026-12-16T10:00:00Z", "2026-12-16T08:00:00Z"}));
    EXPECT_EQ(service_->get(viewerToken_, "/api/v1/records?since=last-week")->status, 400);

    const auto csv = service_->get(viewerToken_, "/api/v1/records.csv?station=" + station_ + "&module_id=C");
    ASSERT_TRUE(csv);
    EXPECT_EQ(csv->status, 200);
    // Three line ends: the header and the two rows of module C.
    EXPECT_EQ(std::count(csv->body.begin(), csv->body.end(), '\n'), 3) << csv->body;
    EXPECT_EQ(csv->body.rfind("schema,record_id,", 0), 0u) << csv->body;

    // The summary takes no station filter, as the last check shows, so this test's station is
    // picked out of the answer below. `since` leaves out the row of the 15th.
    const auto summary = service_->get(viewerToken_, "/api/v1/summary?since=2026-12-16");
    ASSERT_TRUE(summary);
    ASSERT_EQ(summary->status, 200) << summary->body;
    std::vector<json> days;
    const json answer = json::parse(summary->body);
    for (const auto& day : answer["summary"])
        if (day["station"] == station_) days.push_back(day);
    ASSERT_EQ(days.size(), 2u) << summary->body;
    EXPECT_EQ(days[0]["day"], "2026-12-17");
    EXPECT_EQ(days[0]["modules"], 1);
    EXPECT_EQ(days[0]["failed"], 1);
    EXPECT_EQ(days[1]["day"], "2026-12-16");
    // "modules" counts records, not different module ids: the 16th has B once and C twice, which
    // makes 3, with C's "no answer" as the failed one.
    EXPECT_EQ(days[1]["modules"], 3);
    EXPECT_EQ(days[1]["programmed"], 2);
    EXPECT_EQ(days[1]["failed"], 1);
    EXPECT_EQ(days[1]["by_outcome"], (json{{"programmed", 2}, {"no answer", 1}}));
    EXPECT_EQ(service_->get(viewerToken_, "/api/v1/summary?station=x")->status, 400);
}

// The database's name becomes the end of the test's name, where GoogleTest takes just letters,
// digits and underscores.
INSTANTIATE_TEST_SUITE_P(Databases, RecordsApi, ::testing::ValuesIn(testDatabases()),
                         [](const auto& info) { return info.param; });

}  // namespace
}  // namespace vurn::test
