// deliverWaiting against the stand-in records service on loopback.
#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <thread>

#include "files.h"
#include "outbox.h"
#include "station_fixture.h"

namespace vurn::test {
namespace {

using DeliveryTest = StationTest;

// The single post covers both calls: three records fit in one batch, and the second call finds
// nothing left and contacts the service with no empty batch.
TEST_F(DeliveryTest, DeliversEachRecordOnceAndNothingTwice) {
    appendRecords(recordsFile_, {"a", "b", "c"});
    const DeliveryReport first = deliverWaiting(settings());
    // The text after << is evaluated only when the check fails, which is exactly when failure
    // holds a value to dereference.
    EXPECT_FALSE(first.failure) << *first.failure;
    EXPECT_EQ(first.delivered, 3u);
    EXPECT_EQ(first.waiting, 0u);

    const DeliveryReport again = deliverWaiting(settings());
    EXPECT_FALSE(again.failure);
    EXPECT_EQ(again.delivered, 0u);
    EXPECT_EQ(service_.posts(), 1u);
    EXPECT_EQ(service_.received(), (std::map<std::string, int>{{"a", 1}, {"b", 1}, {"c", 1}}));
}

TEST_F(DeliveryTest, ARestartSendsOnlyTheTailAppendedSince) {
    appendRecords(recordsFile_, {"a", "b"});
    ASSERT_EQ(deliverWaiting(settings()).delivered, 2u);
    appendRecords(recordsFile_, {"c", "d"});
    // A new call reads the outbox afresh, as a restarted program does.
    const DeliveryReport report = deliverWaiting(settings());
    EXPECT_EQ(report.delivered, 2u);
    // A count of 1 for a and b shows that the first call's progress outlived it; starting from the
    // top of the file would have made them 2.
    EXPECT_EQ(service_.received(), (std::map<std::string, int>{{"a", 1}, {"b", 1}, {"c", 1}, {"d", 1}}));
}

TEST_F(DeliveryTest, AResendAfterALostConfirmationIsAlreadyStored) {
    appendRecords(recordsFile_, {"a", "b"});
    ASSERT_EQ(deliverWaiting(settings()).delivered, 2u);
    // As if the program died after the service stored the batch but before
    // it remembered so.
    std::remove((recordsFile_ + ".delivered").c_str());
    // Without the .delivered file the outbox has no memory of progress, so this call sends both
    // records a second time.
    const DeliveryReport report = deliverWaiting(settings());
    EXPECT_FALSE(report.failure);
    EXPECT_EQ(report.waiting, 0u);
    // A record the service already holds still counts as delivered, and storedBefore tells how
    // many of those there were. On the service's side received() counts arrivals, so a reaches 2,
    // while stored() counts distinct records and stays at 2.
    EXPECT_EQ(report.delivered, 2u);
    EXPECT_EQ(report.storedBefore, 2u);
    EXPECT_EQ(service_.stored(), 2u);
    EXPECT_EQ(service_.received()["a"], 2);
}

TEST_F(DeliveryTest, AHalfWrittenLastLineWaitsUntilWhole) {
    appendRecords(recordsFile_, {"a"});
    const std::string line = recordLine("b");
    // The first 20 characters carry no line end, and that is what marks the record as unfinished.
    // It is neither sent, nor set aside as bad JSON, nor counted as waiting.
    appendBytes(recordsFile_, line.substr(0, 20));
    const DeliveryReport half = deliverWaiting(settings());
    EXPECT_FALSE(half.failure);
    EXPECT_EQ(half.delivered, 1u);
    EXPECT_EQ(half.waiting, 0u);
    EXPECT_EQ(service_.received().count("b"), 0u);

    appendBytes(recordsFile_, line.substr(20));
    EXPECT_EQ(deliverWaiting(settings()).delivered, 1u);
    EXPECT_EQ(service_.received(), (std::map<std::string, int>{{"a", 1}, {"b", 1}}));
}

TEST_F(DeliveryTest, ARecordsFileReplacedBySomethingShorterIsSentWhole) {
    appendRecords(recordsFile_, {"a", "b", "c"});
    ASSERT_EQ(deliverWaiting(settings()).delivered, 3u);
    // One record is shorter than the three already remembered as delivered. Resuming from the
    // remembered place would skip n, so the shrunken file has to be taken as a new one and read
    // from its start.
    writeFile(recordsFile_, recordLine("n"));
    EXPECT_EQ(deliverWaiting(settings()).delivered, 1u);
    EXPECT_EQ(service_.received()["n"], 1);
}

TEST_F(DeliveryTest, RecordsThatCanNeverGoAreSetAsideWithTheReasonAndTheRestGoes) {
    // Good records stand before and after the bad ones, so the test also shows that a refused line
    // does not hold up those behind it.
    appendRecords(recordsFile_, {"a"});
    appendBytes(recordsFile_, "this is no JSON\n");
    appendBytes(recordsFile_, "[1,2]\n");
    appendBytes(recordsFile_, "{\"outcome\":\"programmed\"}\n");
    // This line is well formed and has an id, so it passes the local checks and is refused by the
    // service, with the text given here as the reason. That is why bad counts as received once and
    // is still among the four set aside.
    appendBytes(recordsFile_, recordLine("bad", R"(,"refuse_me":"unknown schema 7")"));
    appendRecords(recordsFile_, {"z"});

    const DeliveryReport report = deliverWaiting(settings());
    EXPECT_FALSE(report.failure);
    EXPECT_EQ(report.delivered, 2u);
    EXPECT_EQ(report.setAside, 4u);
    EXPECT_EQ(report.waiting, 0u);
    const std::string refused = readFile(recordsFile_ + ".refused");
    for (const char* reason : {"not JSON", "not an object", "no record_id", "unknown schema 7"})
        EXPECT_NE(refused.find(reason), std::string::npos) << reason << " in\n" << refused;
    // What failed locally never reached the service.
    EXPECT_EQ(service_.received(), (std::map<std::string, int>{{"a", 1}, {"bad", 1}, {"z", 1}}));
}

TEST_F(DeliveryTest, BatchesStayWithinTheirLimits) {
    struct Row {
        const char* name;
        std::size_t maxRecords;
        std::size_t maxBytes;
        int records;
        std::size_t largestBatch;
    };
    // A record here is 54 bytes.
    const Row rows[] = {
        {"by count", 3, 512 * 1024, 10, 3},
        {"by bytes", 500, 110, 10, 2},
        {"room for one record a batch", 500, 54, 4, 1},
    };
    // Each row gets its own records file and its own service, so neither remembered progress nor
    // largestBatch() carries over from the row before. By bytes, two records make 108 and fit in
    // 110, while a third would make 162; a limit of exactly 54 still admits one record.
    int run = 0;
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        StandInRecordsService service(kToken);
        ASSERT_TRUE(service.start());
        DeliverySettings limited = settings();
        limited.server = service.url();
        limited.recordsFile = scratch_.path("limits" + std::to_string(run++));
        limited.maxRecords = row.maxRecords;
        limited.maxBytes = row.maxBytes;
        appendRecords(limited.recordsFile, numberedIds("id-", row.records));
        const DeliveryReport report = deliverWaiting(limited);
        EXPECT_FALSE(report.failure);
        EXPECT_EQ(report.delivered, static_cast<std::size_t>(row.records));
        EXPECT_EQ(service.largestBatch(), row.largestBatch);
    }
}

TEST_F(DeliveryTest, ARecordLargerThanABatchMayBeIsSetAside) {
    DeliverySettings small = settings();
    // The 200 x's alone exceed this limit, so huge could not go even in a batch of its own.
    // Waiting for room would block b for good, hence it is set aside.
    small.maxBytes = 100;
    appendRecords(recordsFile_, {"a"});
    appendBytes(recordsFile_, recordLine("huge", ",\"note\":\"" + std::string(200, 'x') + "\""));
    appendRecords(recordsFile_, {"b"});
    const DeliveryReport report = deliverWaiting(small);
    EXPECT_EQ(report.delivered, 2u);
    EXPECT_EQ(report.setAside, 1u);
    EXPECT_NE(readFile(recordsFile_ + ".refused").find("larger than one delivery"), std::string::npos);
}

TEST_F(DeliveryTest, AWrongOrRevokedTokenIsSaidClearlyAndTheRecordsWait) {
    writeToken("revoked-token-value");
    appendRecords(recordsFile_, {"a", "b", "c"});
    const DeliveryReport report = deliverWaiting(settings());
    // An ASSERT, since the lines below dereference failure and must not run when it is empty.
    ASSERT_TRUE(report.failure);
    EXPECT_NE(report.failure->find("HTTP 401"), std::string::npos) << *report.failure;
    EXPECT_NE(report.failure->find("revoked"), std::string::npos) << *report.failure;
    // The token's value must not leak into a message that may end up on a screen or in a log. As
    // the value itself contains "revoked", this check also proves that the match above came from
    // the message's own wording.
    EXPECT_EQ(report.failure->find("revoked-token-value"), std::string::npos) << *report.failure;
    // The service did answer, if only to refuse, so this is kept apart from a service that is
    // down.
    EXPECT_FALSE(report.unreachable);
    EXPECT_EQ(report.waiting, 3u);

    writeToken(kToken);
    EXPECT_EQ(deliverWaiting(settings()).delivered, 3u);
}

TEST_F(DeliveryTest, AServiceThatCannotBeReachedLeavesEverythingWaiting) {
    appendRecords(recordsFile_, {"a", "b"});
    service_.stop();
    const DeliveryReport report = deliverWaiting(settings());
    ASSERT_TRUE(report.failure);
    EXPECT_TRUE(report.unreachable);
    EXPECT_NE(report.failure->find("cannot be reached"), std::string::npos) << *report.failure;
    EXPECT_EQ(report.waiting, 2u);
    EXPECT_EQ(report.delivered, 0u);
}

TEST_F(DeliveryTest, TheServersCertificateIsCheckedAgainstTheCaFile) {
    const std::string certificate = scratch_.path("service.pem");
    const std::string key = scratch_.path("service.key");
    // The certificate is self-signed, so it can later serve as its own CA file. The key is left
    // without a passphrase because nobody is there to type one, and localhost is given as a
    // subject alternative name for the host name check.
    const std::string make = "openssl req -x509 -newkey ec -pkeyopt ec_paramgen_curve:prime256v1 -nodes -days 1 "
                             "-subj /CN=localhost -addext subjectAltName=DNS:localhost -keyout '" + key +
                             "' -out '" + certificate + "' 2>/dev/null";
    ASSERT_EQ(std::system(make.c_str()), 0);
    StandInRecordsService secure(kToken);
    ASSERT_TRUE(secure.startSecure(certificate, key));
    appendRecords(recordsFile_, {"a"});
    // The local variable hides the fixture's method of the same name even within its own
    // initializer, so this-> is needed to reach the method.
    DeliverySettings settings = this->settings();
    settings.server = secure.url();

    // Not in the system's store: refused, and nothing taken as delivered.
    const DeliveryReport untrusted = deliverWaiting(settings);
    ASSERT_TRUE(untrusted.failure);
    EXPECT_NE(untrusted.failure->find("not trusted"), std::string::npos) << *untrusted.failure;
    EXPECT_EQ(untrusted.waiting, 1u);
    // The connection is dropped during the TLS handshake, before a request with the token or a
    // record could go out.
    EXPECT_EQ(secure.posts(), 0u);

    settings.caFile = certificate;
    const DeliveryReport trusted = deliverWaiting(settings);
    EXPECT_FALSE(trusted.failure) << *trusted.failure;
    EXPECT_EQ(trusted.delivered, 1u);
    EXPECT_EQ(secure.received()["a"], 1);
}

TEST_F(DeliveryTest, TenThousandWaitingRecordsAllGoOnce) {
    appendRecords(recordsFile_, numberedIds("bulk-", 10000));
    const auto started = std::chrono::steady_clock::now();
    const DeliveryReport report = deliverWaiting(settings());
    const double seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - started).count();
    // The time is only printed, never checked, so a slow machine cannot fail the test.
    std::printf("10000 waiting records delivered in %.2f s (%zu posts)\n", seconds, service_.posts());
    EXPECT_FALSE(report.failure);
    EXPECT_EQ(report.delivered, 10000u);
    EXPECT_EQ(report.waiting, 0u);
    EXPECT_EQ(service_.stored(), 10000u);
    // With at most 500 records a batch, the 10000 need at least 20 posts.
    EXPECT_LE(service_.largestBatch(), 500u);
}

// The first record of a station is written while a delivery may be
// starting: a file that is not there when the delivery looks, and is there
// a moment later, is nothing to send yet, never an error to tell.
TEST_F(DeliveryTest, ARecordsFileThatAppearsAsADeliveryLooksIsNoError) {
    std::atomic<bool> done{false};
    std::thread writer([&] {
        while (!done) {
            appendRecords(recordsFile_, {"a"});
            // The overload with an error code does not throw; an exception leaving the thread's
            // function would end the whole test program.
            std::error_code ec;
            std::filesystem::remove(recordsFile_, ec);
        }
    });
    const Outbox outbox(recordsFile_);
    std::string error;
    // The loop asks the outbox directly, with no service involved, and stops at the first error so
    // that its text is still there for the check below.
    for (int i = 0; i < 20000 && error.empty(); ++i) outbox.nextBatch(500, 1 << 20, error);
    // This has to come before join(), or the writer would loop on and join() would never return.
    done = true;
    writer.join();
    EXPECT_EQ(error, "");
}

TEST(WaitingMessage, SaysHowManyWaitAndHowTheyGo) {
    // Noun, verbs and pronoun all change with the count: "records wait" and "they go", but "record
    // waits" and "it goes".
    EXPECT_EQ(waitingMessage(2),
              "2 records wait for the records service; they go with the next run or "
              "`flashvurn480-cli --deliver-records`");
    EXPECT_EQ(waitingMessage(1),
              "1 record waits for the records service; it goes with the next run or "
              "`flashvurn480-cli --deliver-records`");
}

}  // namespace
}  // namespace vurn::test
