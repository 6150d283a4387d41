// What a request may hold, without a server: the batch's records, the read
// filters, the listening address and the spreadsheet table.
#include <gtest/gtest.h>

#include "listen_address.h"
#include "record_check.h"
#include "record_query.h"
#include "records_csv.h"
#include "records_service.h"

namespace vurn::records {
namespace {

using nlohmann::json;

// Calls the checking functions directly and compares what they hand back, mostly in tables where a
// row supplies one input and a part of the expected message. checkRecord, readFilter and readSince
// return the refusal as text, empty when the input is good, and fill an out parameter; checkBatch
// gives one error for the whole body or a refusal for each record; parseListenAddress gives an
// empty optional. An empty expectation is compared exactly, because searching for "" succeeds in
// whatever text came back.
struct RecordCase {
    const char* what;
    // Works on a fresh sample in place and may replace it altogether, as the cases with the array
    // and the lone schema do.
    std::function<void(json&)> change;
    const char* refusal;  // part of the refusal, or "" when accepted
};

// Fields nobody knows are let through, so a newer front end can send more, as long as they don't
// nest too deep. The schema number is judged ahead of missing fields: {"schema": 2} alone is
// refused for its number, not for the lack of a time.
TEST(RecordCheck, EachFieldIsCheckedForPresenceTypeAndForm) {
    const RecordCase cases[] = {
        {"a whole record", [](json&) {}, ""},
        {"only the required fields",
         [](json& r) {
             // Erased together, so a good result shows that none of them is needed. record_id,
             // schema, time and outcome are not in the list; cases further down show that each of
             // these is.
             for (const char* name : {"station", "operator", "tool_version", "front_end", "port", "seconds", "module_id",
                                      "module_version", "module_built", "package_version", "package_built",
                                      "package_sha256", "package_file", "package_missing", "signer", "lines_written",
                                      "reason"})
                 r.erase(name);
         },
         ""},
        {"a field of a newer front end", [](json& r) { r["line_lane"] = 3; }, ""},
        {"a field of a newer front end nesting a little",
         [](json& r) { r["lanes"] = json::parse(std::string(10, '[') + std::string(10, ']')); }, ""},
        {"a field nesting a hundred thousand deep",
         [](json& r) { r["x"] = json::parse(std::string(100000, '[') + std::string(100000, ']')); },
         "nests deeper than 16 levels"},
        {"no record_id", [](json& r) { r.erase("record_id"); }, "\"record_id\" is missing"},
        {"no schema", [](json& r) { r.erase("schema"); }, "\"schema\" is missing"},
        {"no time", [](json& r) { r.erase("time"); }, "\"time\" is missing"},
        {"no outcome", [](json& r) { r.erase("outcome"); }, "\"outcome\" is missing"},
        {"schema 2", [](json& r) { r["schema"] = 2; }, "unknown \"schema\" 2"},
        {"schema 2 and nothing else known", [](json& r) { r = {{"schema", 2}}; }, "unknown \"schema\" 2"},
        {"schema as text", [](json& r) { r["schema"] = "1"; }, "\"schema\" must be an integer"},
        {"code as a fraction", [](json& r) { r["code"] = 0.5; }, "\"code\" must be an integer"},
        {"seconds as text", [](json& r) { r["seconds"] = "41"; }, "\"seconds\" must be a number"},
        {"module_id as a number", [](json& r) { r["module_id"] = 7; }, "\"module_id\" must be a text or null"},
        {"outcome null", [](json& r) { r["outcome"] = nullptr; }, "\"outcome\" must be a text"},
        {"outcome empty", [](json& r) { r["outcome"] = ""; }, "\"outcome\" must be a non-empty text"},
        {"record_id not a UUID", [](json& r) { r["record_id"] = "1'; DROP TABLE records;--"; }, "must be a UUID"},
        {"time without zone", [](json& r) { r["time"] = "2026-12-17T09:41:07"; }, "\"time\" must be a UTC time"},
        {"time on 30 February", [](json& r) { r["time"] = "2026-02-30T09:41:07Z"; }, "\"time\" must be a UTC time"},
        {"time at hour 24", [](json& r) { r["time"] = "2026-12-17T24:00:00Z"; }, "\"time\" must be a UTC time"},
        {"started after time", [](json& r) { r["started"] = "2026-12-18T00:00:00Z"; }, "\"started\" is later"},
        {"front end unknown", [](json& r) { r["front_end"] = "phone"; }, "one of wizard, cli, line, station"},
        {"sha256 too short", [](json& r) { r["package_sha256"] = "abc"; }, "64 hexadecimal digits"},
        {"sha256 null (no package read)", [](json& r) { r["package_sha256"] = nullptr; }, ""},
        {"an array, not an object", [](json& r) { r = json::array({1}); }, "must be a JSON object"},
    };
    for (const auto& c : cases) {
        // A new sample for every case, so one case's change can't reach the next.
        json record = test::sampleRecord();
        c.change(record);
        RecordKeys keys;
        const std::string refusal = checkRecord(record, keys);
        if (*c.refusal == '\0') EXPECT_EQ(refusal, "") << c.what;
        else EXPECT_NE(refusal.find(c.refusal), std::string::npos) << c.what << ": " << refusal;
    }
}

// Besides judging the record, checkRecord copies out the values it is later looked up by.
// `started` isn't set here: it is the sample's, twenty minutes before the time given.
TEST(RecordCheck, AcceptedRecordGivesTheColumnsOfItsFilters) {
    json record = test::sampleRecord("2026-12-17T10:00:00Z", "no answer");
    record["module_id"] = "SN-0042";
    RecordKeys keys;
    ASSERT_EQ(checkRecord(record, keys), "");
    EXPECT_EQ(keys.recordId, record["record_id"]);
    EXPECT_EQ(keys.time, "2026-12-17T10:00:00Z");
    EXPECT_EQ(keys.started, "2026-12-17T09:40:00Z");
    EXPECT_EQ(keys.moduleId, "SN-0042");
    EXPECT_EQ(keys.outcome, "no answer");
}

// When the body fails as a whole, `error` is set and `records` stays empty, so a caller can't
// store half of a refused batch.
TEST(RecordCheck, BodyThatIsNoArrayOfJsonIsRefusedWhole) {
    // One record to begin with and kMaxRecordsPerBatch more behind it: 10001, one over the limit
    // named in the message.
    std::string tooMany = "[{}";
    for (std::size_t i = 0; i < kMaxRecordsPerBatch; ++i) tooMany += ",{}";
    tooMany += "]";
    // The hundred thousand brackets left open must end as an ordinary syntax error, however deep
    // the parser has gone by then.
    const std::pair<std::string, const char*> cases[] = {
        {"", "not JSON"},
        {"[", "not JSON"},
        {"[{\"schema\":1}] trailing", "not JSON"},
        {"{\"schema\":1}", "JSON array"},
        {"\"text\"", "JSON array"},
        {std::string("[\"\xff\"]"), "not UTF-8"},
        {std::string(100000, '['), "not JSON"},
        {tooMany, "at most 10000 records"},
    };
    for (const auto& [body, error] : cases) {
        const auto check = checkBatch(body);
        EXPECT_NE(check.error.find(error), std::string::npos) << body.substr(0, 40) << ": " << check.error;
        EXPECT_TRUE(check.records.empty());
    }
}

// `records` has an entry for each element in the order sent, refused ones included, with an index
// counted from 0. The 42 has no record_id to give, hence nullopt. The last element repeats the
// first and is accepted all the same: duplicates are not this check's matter but are found when
// storing.
TEST(RecordCheck, BatchNamesEachRefusedRecordAndKeepsTheGoodOnes) {
    const json good = test::sampleRecord();
    json bad = test::sampleRecord();
    bad["code"] = "0";
    const auto check = checkBatch(json::array({good, bad, 42, good}).dump());
    ASSERT_EQ(check.error, "");
    ASSERT_EQ(check.records.size(), 4u);
    EXPECT_EQ(check.records[0].refusal, "");
    EXPECT_EQ(check.records[0].record, good);
    EXPECT_EQ(check.records[1].recordId, bad["record_id"]);
    EXPECT_NE(check.records[1].refusal.find("\"code\""), std::string::npos);
    EXPECT_EQ(check.records[2].recordId, std::nullopt);
    EXPECT_NE(check.records[2].refusal, "");
    EXPECT_EQ(check.records[3].index, 3u);
    EXPECT_EQ(check.records[3].refusal, "");
}

// Unknown names are refused rather than ignored: a mistyped "stations" would otherwise give back
// every station's records as if the filter had worked.
TEST(RecordQuery, FiltersAreCheckedAndDaysBecomeWholeDays) {
    struct Case {
        QueryParams params;
        const char* error;  // part of it, or "" when accepted
    };
    // The limit runs from 1 to 10000, both tried from just outside, and must be a number to its
    // last character: "5x" isn't taken as 5. The bytes c3 28 are not UTF-8 because c3 asks for a
    // continuation byte and 28 is none.
    const Case cases[] = {
        {{{"since", "2026-12-01"}, {"until", "2026-12-17"}}, ""},
        {{{"since", "2026-12-01T08:00:00Z"}}, ""},
        {{{"since", "yesterday"}}, "since must be a day"},
        {{{"until", "2026-13-01"}}, "until must be a day"},
        {{{"limit", "10000"}}, ""},
        {{{"limit", "0"}}, "limit must be"},
        {{{"limit", "10001"}}, "limit must be"},
        {{{"limit", "5x"}}, "limit must be"},
        {{{"limit", "-3"}}, "limit must be"},
        {{{"station", "\xc3\x28"}}, "not UTF-8"},
        {{{"module_id", "SN 1'; --"}, {"outcome", "programmed"}}, ""},
        {{{"stations", "a"}}, "unknown parameter \"stations\""},
    };
    for (const auto& c : cases) {
        RecordFilter filter;
        const auto error = readFilter(c.params, filter);
        // Names the case in a failure by its first parameter; begin() is valid because each case
        // has at least one.
        const std::string first = c.params.begin()->first + "=" + c.params.begin()->second;
        if (*c.error == '\0') EXPECT_EQ(error, "") << first;
        else EXPECT_NE(error.find(c.error), std::string::npos) << first << ": " << error;
    }
    RecordFilter filter;
    // A bare day becomes the first second for `since` and the last for `until`, so the 17th is
    // covered to 23:59:59. No limit was given, so the default is filled in.
    ASSERT_EQ(readFilter({{"since", "2026-12-01"}, {"until", "2026-12-17"}}, filter), "");
    EXPECT_EQ(filter.since, "2026-12-01T00:00:00Z");
    EXPECT_EQ(filter.until, "2026-12-17T23:59:59Z");
    EXPECT_EQ(filter.limit, kDefaultLimit);

    std::optional<std::string> since;
    EXPECT_EQ(readSince({{"since", "2026-12-01"}}, since), "");
    EXPECT_EQ(since, "2026-12-01T00:00:00Z");
    // readSince knows `since` and refuses a station, even though readFilter takes one.
    EXPECT_NE(readSince({{"station", "a"}}, since), "");
}

TEST(ListenAddress, ParsedAndTellsLoopbackFromTheNetwork) {
    struct Case {
        const char* text;
        bool valid;
        const char* host;
        int port;
        bool loopback;
    };
    // Port 0 is valid, while 65536 is one more than a port can hold. The brackets around an IPv6
    // address mark where it ends and the port begins; they are not part of the host.
    const Case cases[] = {
        {"127.0.0.1:8480", true, "127.0.0.1", 8480, true},
        {"127.8.9.10:1", true, "127.8.9.10", 1, true},
        {"[::1]:8480", true, "::1", 8480, true},
        {"localhost:0", true, "localhost", 0, true},
        {"0.0.0.0:8480", true, "0.0.0.0", 8480, false},
        {"[::]:8480", true, "::", 8480, false},
        {"192.168.1.20:443", true, "192.168.1.20", 443, false},
        {"128.0.0.1:80", true, "128.0.0.1", 80, false},
        {"8480", false, "", 0, false},
        {":8480", false, "", 0, false},
        {"127.0.0.1:", false, "", 0, false},
        {"127.0.0.1:65536", false, "", 0, false},
        {"127.0.0.1:80x", false, "", 0, false},
        {"[::1:8480", false, "", 0, false},
    };
    for (const auto& c : cases) {
        const auto address = parseListenAddress(c.text);
        ASSERT_EQ(address.has_value(), c.valid) << c.text;
        // For a refused text there is nothing further to compare; the host, port and loopback
        // columns of those rows are fillers.
        if (!address) continue;
        EXPECT_EQ(address->host, c.host) << c.text;
        EXPECT_EQ(address->port, c.port) << c.text;
        EXPECT_EQ(isLoopback(address->host), c.loopback) << c.text;
    }
}

// Each field set here needs another treatment: quotes and a comma, the start of a formula, and a
// line break inside a cell.
TEST(RecordsCsv, HeaderOfTheFieldsAndCellsASpreadsheetReadsAsText) {
    json record = test::sampleRecord();
    record["module_id"] = "SN \"7\", rack 2";
    record["reason"] = "=HYPERLINK(\"http://x\")";
    record["operator"] = "line\nbreak";
    const std::string csv = recordsCsv({record.dump(), "{}"});
    const std::string header = csv.substr(0, csv.find("\r\n"));
    // The first 32 characters are four whole column names and the start of a fifth, enough to fix
    // the order of the columns.
    EXPECT_EQ(header.substr(0, 32), "schema,record_id,started,time,co");
    EXPECT_NE(header.find(",module_id,"), std::string::npos);
    // A cell with a comma or a quote in it is wrapped in quotes, and its own quotes are doubled.
    EXPECT_NE(csv.find(",\"SN \"\"7\"\", rack 2\","), std::string::npos) << csv;
    // The apostrophe in front makes a spreadsheet show the formula as text instead of working it
    // out.
    EXPECT_NE(csv.find("\"'=HYPERLINK(\"\"http://x\"\")\""), std::string::npos) << csv;
    EXPECT_NE(csv.find(",\"line\nbreak\","), std::string::npos) << csv;
    EXPECT_NE(csv.find(",41.5,"), std::string::npos) << csv;
    // The empty record is a row of empty cells, as wide as the header.
    const std::size_t commas = static_cast<std::size_t>(std::count(header.begin(), header.end(), ','));
    // A row of n cells has n - 1 commas, as many as the header; the line ends on both sides make
    // sure that nothing else stands in the row.
    EXPECT_NE(csv.find("\r\n" + std::string(commas, ',') + "\r\n"), std::string::npos);
}

}  // namespace
}  // namespace vurn::records
