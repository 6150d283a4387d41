// The WinHTTP client under wine: failures turned into kinds, and, with
// VURN_RECORDS_TEST_URL naming a loopback service that answers 200, one POST.
#include <gtest/gtest.h>

#include <cstdlib>

#include "http_client.h"

namespace vurn::test {
namespace {

// Each row pairs a bad address or setting with the failure kind and a phrase its text must
// contain.
TEST(RecordsClientWin32, FailuresAreSaidByKind) {
    struct Row {
        const char* url;
        const char* caFile;
        HttpFailureKind kind;
        const char* says;
    };
    // The first and last rows share a loopback port. The last still expects Setting, so the CA
    // file has to be refused before a failed connection can turn the result into Unreachable.
    const Row rows[] = {
        {"http://127.0.0.1:1/api/v1/records", "", HttpFailureKind::Unreachable, "cannot be reached"},
        {"ftp://127.0.0.1/api/v1/records", "", HttpFailureKind::Setting, "https:// or http://"},
        {"no address at all", "", HttpFailureKind::Setting, "https:// or http://"},
        {"https://127.0.0.1:1/api/v1/records", "C:\\ca.pem", HttpFailureKind::Setting, "Trusted Root"},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.url);
        const HttpAnswer answer = postJson(HttpPost{row.url, "tok-never-shown", "[]", row.caFile, 5, nullptr});
        // This ends the whole test, not just the row, because the lines below dereference failure.
        ASSERT_TRUE(answer.failure);
        EXPECT_EQ(answer.failure->kind, row.kind) << answer.failure->text;
        EXPECT_NE(answer.failure->text.find(row.says), std::string::npos) << answer.failure->text;
        // The token must stay out of text that may be shown or logged.
        EXPECT_EQ(answer.failure->text.find("tok-never-shown"), std::string::npos);
    }
}

TEST(RecordsClientWin32, PostsToALoopbackService) {
    const char* url = std::getenv("VURN_RECORDS_TEST_URL");
    // The skip returns here, so a null url never reaches HttpPost.
    if (!url) GTEST_SKIP() << "VURN_RECORDS_TEST_URL names no service";
    const HttpAnswer answer = postJson(HttpPost{url, "tok", R"([{"record_id":"w1"}])", "", 10, nullptr});
    ASSERT_FALSE(answer.failure) << answer.failure->text;
    EXPECT_EQ(answer.status, 200);
    EXPECT_FALSE(answer.body.empty());
}

}  // namespace
}  // namespace vurn::test
