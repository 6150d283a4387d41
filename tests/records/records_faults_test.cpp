// The service under trouble: killed in the middle of batches, two of them
// on one database, the database restarted under it, and the ways it refuses
// to start.
#include <gtest/gtest.h>

#include <atomic>
#include <cstdlib>
#include <map>
#include <mutex>
#include <set>
#include <thread>

#include "records_service.h"

namespace vurn::test {
namespace {

using nlohmann::json;

// Each record gets a fresh record_id from sampleRecord, so no id repeats within or across batches
// and every record can be traced by its id alone.
std::vector<json> makeBatch(std::size_t size) {
    std::vector<json> batch;
    for (std::size_t i = 0; i < size; ++i) batch.push_back(sampleRecord());
    return batch;
}

// Maps each record_id to how often it came back. A missing key starts at zero, so a count of 2
// would mean one record was stored or returned twice.
std::map<std::string, int> countById(const std::vector<json>& records) {
    std::map<std::string, int> counts;
    for (const auto& record : records) ++counts[record["record_id"].get<std::string>()];
    return counts;
}

// Runs each test once per database kind, given as the parameter. The PostgreSQL database outlives
// a single test, so a station name of its own keeps a test's records apart from those of the
// others.
class RecordsFaults : public ::testing::TestWithParam<std::string> {
protected:
    // database_ is built from dir_, so dir_ has to be initialised first, which the member order
    // below ensures. Both tokens are added by the command line program before any service runs on
    // the database.
    RecordsFaults() : dir_("records_faults_"), database_(databaseUrl(GetParam(), dir_)) {
        station_ = uniqueName("station");
        stationToken_ = addToken("add-station", station_, database_, dir_);
        viewerToken_ = addToken("add-viewer", uniqueName("viewer"), database_, dir_);
    }

    // Looks the records up under the name the token was issued for, although their bodies say
    // bench-3. The limit has to stay above what a test stores, or records cut off by it would look
    // lost.
    std::map<std::string, int> storedCounts(const RunningService& service) {
        return countById(readBack(service, viewerToken_, "station=" + station_ + "&limit=10000"));
    }

    // Must stay ahead of database_: members are initialised in declaration order, whatever order
    // the constructor lists.
    TempDir dir_;
    std::string database_;
    std::string station_, stationToken_, viewerToken_;
};

// A single thread posts batches one after another, so the answered ones are exactly the first
// entries of sent. That lets the check below tell batches that must be whole from the one whose
// fate is open.
TEST_P(RecordsFaults, KilledDuringBatchesLeavesEachBatchWholeOrAbsentAndAResendCompletesIt) {
    auto service = std::make_unique<RunningService>(dir_, database_);
    std::vector<std::vector<json>> sent;
    std::mutex sentMutex;
    // Atomic because the main thread watches it while the poster counts. It grows only after a
    // 200, never for a batch merely sent.
    std::atomic<int> answered{0};
    std::atomic<bool> stop{false};
    // Batches back to back until the service is gone; the kill lands while
    // one is on its way or being stored.
    std::thread poster([&] {
        while (!stop) {
            auto batch = makeBatch(300);
            {
                // Recorded before the post, so the batch that is cut off without an answer is also
                // checked and sent again later.
                std::lock_guard lock(sentMutex);
                sent.push_back(batch);
            }
            const auto res = service->post(stationToken_, json(batch).dump());
            // The first failure ends the thread. Going on would put later batches behind an
            // unanswered one and break the match between answered and the index in sent.
            if (!res || res->status != 200) return;
            ++answered;
        }
    });
    while (answered < 3) std::this_thread::yield();
    // kill() also waits for the process to end, so nothing of the old service is still writing
    // when the next one opens the database.
    service->kill();
    stop = true;
    // The poster uses the service pointer and appends to sent, so it has to finish before the
    // pointer is replaced and sent is read without the lock.
    poster.join();

    service = std::make_unique<RunningService>(dir_, database_);
    const auto counts = storedCounts(*service);
    for (std::size_t b = 0; b < sent.size(); ++b) {
        std::size_t present = 0;
        // count() on a map gives 0 or 1, so this adds up the records found, not their copies: a
        // whole batch gives 300 and an absent one 0.
        for (const auto& record : sent[b]) present += counts.count(record["record_id"]);
        EXPECT_TRUE(present == 0 || present == sent[b].size()) << "batch " << b << " half stored: " << present;
        // With answered at 3, batches 0, 1 and 2 must be complete, while batch 3 was on its way
        // and may be whole or absent.
        if (b < static_cast<std::size_t>(answered.load())) {
            EXPECT_EQ(present, sent[b].size()) << "answered batch " << b << " lost";
        }
    }
    std::size_t total = 0;
    for (const auto& batch : sent) {
        total += batch.size();
        // Everything is sent again, answered or not. A batch that survived should come back as 0
        // stored and 300 already stored, an absent one as 300 and 0; in both cases the two sum to
        // the batch size.
        const auto res = service->post(stationToken_, json(batch).dump());
        ASSERT_TRUE(res);
        ASSERT_EQ(res->status, 200) << res->body;
        const auto answer = json::parse(res->body);
        EXPECT_EQ(answer["stored"].get<std::size_t>() + answer["already_stored"].get<std::size_t>(), batch.size());
    }
    const auto after = storedCounts(*service);
    // The number of distinct ids shows that nothing is missing; the counts of 1 show that the
    // resend made no duplicates.
    EXPECT_EQ(after.size(), total);
    for (const auto& [id, count] : after) EXPECT_EQ(count, 1) << id;
}

TEST_P(RecordsFaults, TwoInstancesOnOneDatabaseServeTheSameRecords) {
    RunningService first(dir_, database_);
    RunningService second(dir_, database_);
    // Built once and only read by both threads, so the same 400 ids reach both services. Of 800
    // records posted, 400 must count as stored and 400 as already stored.
    const auto batches = std::vector<std::vector<json>>{makeBatch(100), makeBatch(100), makeBatch(100), makeBatch(100)};
    // Every batch goes to both at once: each record is stored by exactly
    // one of them, and the other calls it already stored.
    std::vector<std::thread> posters;
    std::atomic<int> stored{0}, already{0};
    for (const auto* service : {&first, &second}) {
        // The service pointer is captured by value because the loop variable changes for the
        // second thread. The rest is captured by reference and outlives the threads, which are
        // joined below.
        posters.emplace_back([&, service] {
            for (const auto& batch : batches) {
                const auto res = service->post(stationToken_, json(batch).dump());
                // A failed ASSERT leaves only this lambda, not the test, so the other thread goes
                // on and the sums below come up short as well.
                ASSERT_TRUE(res);
                ASSERT_EQ(res->status, 200) << res->body;
                const auto answer = json::parse(res->body);
                stored += answer["stored"].get<int>();
                already += answer["already_stored"].get<int>();
            }
        });
    }
    for (auto& poster : posters) poster.join();
    EXPECT_EQ(stored, 400);
    EXPECT_EQ(already, 400);
    const auto fromFirst = storedCounts(first);
    EXPECT_EQ(fromFirst.size(), 400u);
    // Compares ids and their counts, so both instances must return the same records equally often.
    EXPECT_EQ(fromFirst, storedCounts(second));
    // A token added while both run works on both: nothing is kept in memory.
    const std::string late = addToken("add-viewer", uniqueName("late"), database_, dir_);
    EXPECT_EQ(first.get(late, "/api/v1/summary")->status, 200);
    EXPECT_EQ(second.get(late, "/api/v1/summary")->status, 200);
}

// The kind doubles as the suffix of the test name, so it may hold only characters that GoogleTest
// accepts there.
INSTANTIATE_TEST_SUITE_P(Databases, RecordsFaults, ::testing::ValuesIn(testDatabases()),
                         [](const auto& info) { return info.param; });

// FLASHVURN480_RECORDS_TEST_POSTGRES_RESTART: a command that restarts the
// test stage's PostgreSQL server.
TEST(RecordsPostgres, ServerRestartedWhileStationsPostLosesNothingAndNeverAnswers500) {
    const char* uri = std::getenv("FLASHVURN480_RECORDS_TEST_POSTGRES");
    const char* restart = std::getenv("FLASHVURN480_RECORDS_TEST_POSTGRES_RESTART");
    if (!uri || !restart) GTEST_SKIP() << "needs the records test stage's PostgreSQL";
    TempDir dir("records_pg_");
    const std::string station = uniqueName("station");
    const std::string stationToken = addToken("add-station", station, uri, dir);
    const std::string viewerToken = addToken("add-viewer", uniqueName("viewer"), uri, dir);
    RunningService service(dir, uri);
    // 4 stations with 12 batches of 50 records make 2400, well under the limit of 10000 used to
    // read them back.
    constexpr int kStations = 4, kBatches = 12;
    std::atomic<int> answered{0}, unavailable{0}, other{0};
    std::vector<std::vector<json>> batches;
    // One flat list filled before the threads start and only read afterwards, so it needs no lock.
    // Station s owns the 12 entries from s * 12 on: batch 3 of station 2 is entry 27.
    for (int i = 0; i < kStations * kBatches; ++i) batches.push_back(makeBatch(50));
    std::vector<std::thread> stations;
    for (int s = 0; s < kStations; ++s) {
        stations.emplace_back([&, s] {
            for (int b = 0; b < kBatches; ++b) {
                // As a station's delivery does: again until it is stored.
                for (int attempt = 0; attempt < 400; ++attempt) {
                    // A retry sends the very same ids, so a batch that was stored without its 200
                    // arriving is not stored a second time.
                    const auto res = service.post(stationToken, json(batches[s * kBatches + b]).dump());
                    if (res && res->status == 200) {
                        ++answered;
                        break;
                    }
                    // While the database is away, 503 is the one accepted refusal. No answer at
                    // all counts as other, just like a 500, and fails the test below.
                    if (res && res->status == 503) ++unavailable;
                    else ++other;
                    // 400 attempts with 50 ms between them give a batch at least 20 seconds to
                    // outlast the restart.
                    std::this_thread::sleep_for(std::chrono::milliseconds(50));
                }
            }
        });
    }
    while (answered < kStations * 2) std::this_thread::yield();
    // Runs once 8 of the 48 batches are answered, while the stations are still posting, and blocks
    // until the restart command has ended.
    EXPECT_EQ(std::system(restart), 0);
    for (auto& thread : stations) thread.join();
    // A batch that used up its attempts leaves this short of 48.
    EXPECT_EQ(answered, kStations * kBatches);
    EXPECT_EQ(other, 0) << "answers other than 200 and 503";
    const auto counts = countById(readBack(service, viewerToken, "station=" + station + "&limit=10000"));
    EXPECT_EQ(counts.size(), static_cast<std::size_t>(kStations * kBatches * 50));
    for (const auto& [id, count] : counts) EXPECT_EQ(count, 1) << id;
    // How many 503 answers occur depends on timing, so the number is printed and not checked.
    std::cout << "answers 503 while PostgreSQL restarted: " << unavailable << "\n";
}

TEST(RecordsStart, RefusalsSayWhyAndExitWithoutServing) {
    TempDir dir("records_start_");
    const std::string db = "sqlite:" + dir.path("records.db");
    // says is a piece of the expected output, not the whole message.
    struct Case {
        std::vector<std::string> args;
        int exitCode;
        const char* says;
    };
    // Code 2 goes with command lines refused for their form, code 1 with a database, certificate
    // or token holder that cannot be used. The PostgreSQL case names a socket folder inside the
    // test's own folder, so it cannot reach a real server.
    const Case cases[] = {
        {{"serve", "--listen", "0.0.0.0:0", "--database", db}, 2, "--allow-plain-http"},
        {{"serve", "--listen", "8480"}, 2, "is not ADDR:PORT"},
        {{"serve", "--tls-cert", dir.path("c.pem")}, 2, "go together"},
        {{"serve", "--listen", "127.0.0.1:0", "--database", db, "--tls-cert", dir.path("none.pem"), "--tls-key",
          dir.path("none.key")},
         1, "cannot use the certificate"},
        {{"serve", "--database", "mysql://x/y"}, 1, "use sqlite:PATH or postgresql://"},
        {{"serve", "--database", "sqlite:"}, 1, "names no file"},
        {{"list", "--database", "sqlite:" + dir.path("no/such/folder/x.db")}, 1, "cannot open the SQLite database"},
        {{"list", "--database", "postgresql:///none?host=" + dir.path("nosock") + "&port=1"}, 1,
         "cannot connect to PostgreSQL"},
        {{"add-station", "--database", db}, 2, "needs a NAME"},
        {{"add-station", "bad name", "--database", db}, 2, "is not one of 1 to 64 letters"},
        {{"revoke", "nobody", "--database", db}, 1, "holds no token"},
        {{"list", "extra", "--database", db}, 2, "unexpected argument"},
        {{"drop"}, 2, "unknown command"},
    };
    for (const auto& c : cases) {
        // A command that starts serving instead of refusing is not waited for forever: runRecords
        // gives -1000 after 60 seconds, which matches no case.
        const auto result = runRecords(c.args, dir);
        EXPECT_EQ(result.exitCode, c.exitCode) << c.args[0] << " " << c.args.back() << ":\n" << result.output;
        EXPECT_NE(result.output.find(c.says), std::string::npos) << c.args.back() << ":\n" << result.output;
    }
}

TEST(RecordsStart, PlainHttpOffLoopbackOnlyWhenAllowedAndWarned) {
    TempDir dir("records_plain_");
    const std::string db = "sqlite:" + dir.path("records.db");
    RunningService service(dir, db, {"--listen", "0.0.0.0:0", "--allow-plain-http"});
    EXPECT_NE(service.log().find("warning: plain HTTP on 0.0.0.0"), std::string::npos) << service.log();
    EXPECT_EQ(service.get("", "/healthz")->status, 200);
}

TEST(RecordsStart, TlsServesWithTheGivenCertificate) {
    TempDir dir("records_tls_");
    const std::string cert = dir.path("cert.pem"), key = dir.path("key.pem");
    const std::string make = "openssl req -x509 -newkey ec -pkeyopt ec_paramgen_curve:prime256v1 -nodes -days 2"
                             " -subj /CN=localhost -addext subjectAltName=IP:127.0.0.1 -keyout " + key + " -out " +
                             cert + " 2>/dev/null";
    ASSERT_EQ(std::system(make.c_str()), 0);
    const std::string db = "sqlite:" + dir.path("records.db");
    const std::string token = addToken("add-station", "tls-station", db, dir);
    RunningService service(dir, db, {"--tls-cert", cert, "--tls-key", key});
    EXPECT_NE(service.log().find("listening on https://"), std::string::npos);
    // RunningService's own post and get speak plain HTTP, so this test needs a TLS client of its
    // own.
    httplib::SSLClient client("127.0.0.1", service.port());
    // The certificate is self-signed, so it serves as its own authority: verification succeeds
    // only if the service presents this one.
    client.set_ca_cert_path(cert.c_str());
    client.enable_server_certificate_verification(true);
    const auto res = client.Post("/api/v1/records", {{"Authorization", "Bearer " + token}},
                                 json::array({sampleRecord()}).dump(), "application/json");
    ASSERT_TRUE(res) << httplib::to_string(res.error());
    EXPECT_EQ(res->status, 200) << res->body;
    // Plain HTTP to it gets no answer.
    EXPECT_FALSE(service.get(token, "/healthz") && service.get(token, "/healthz")->status == 200);
}

}  // namespace
}  // namespace vurn::test
