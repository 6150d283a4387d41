// Reading the records service's answer to a batch.
#include <gtest/gtest.h>

#include "records_answer.h"

namespace vurn::test {
namespace {

// Each text breaks the form at one point, from text that is no JSON, through a missing or wrongly
// typed "results", to an entry without its id or status. An id of 7 is refused rather than turned
// into text. One bad entry fails the whole answer.
TEST(RecordsAnswer, AnswersNotOfTheAgreedFormAreRefused) {
    const char* answers[] = {
        "",
        "not json",
        "[]",
        R"({"stored":["a"]})",
        R"({"results":{"a":"stored"}})",
        R"({"results":[{"record_id":"a"}]})",
        R"({"results":[{"status":"stored"}]})",
        R"({"results":[{"record_id":7,"status":"stored"}]})",
        R"({"results":["a"]})",
    };
    for (const char* answer : answers) {
        std::string error;
        EXPECT_FALSE(parseRecordsAnswer(answer, error)) << answer;
        EXPECT_NE(error.find("records service's answer"), std::string::npos) << answer;
    }
}

TEST(RecordsAnswer, EachRecordIsKeptOrRefusedWithTheServicesReason) {
    std::string error;
    const auto verdicts = parseRecordsAnswer(R"({"results":[
        {"record_id":"a","status":"stored"},
        {"record_id":"b","status":"already stored"},
        {"record_id":"c","status":"refused","why":"started: not a UTC time"},
        {"record_id":"d","status":"refused"},
        {"index":4,"record_id":null,"status":"refused","why":"the field \"record_id\" is missing"}]})",
                                             error);
    ASSERT_TRUE(verdicts) << error;
    // Five entries give four verdicts: the last has a null record_id, so there is no record to
    // file it under, and it must not fail the answer either.
    ASSERT_EQ(verdicts->size(), 4u);
    EXPECT_TRUE(verdicts->at("a").kept);
    EXPECT_FALSE(verdicts->at("a").storedBefore);
    EXPECT_TRUE(verdicts->at("b").kept);
    // A record the service already had counts as kept, so a resend ends as well as a first send.
    EXPECT_TRUE(verdicts->at("b").storedBefore);
    EXPECT_FALSE(verdicts->at("c").kept);
    EXPECT_NE(verdicts->at("c").reason.find("started: not a UTC time"), std::string::npos);
    EXPECT_FALSE(verdicts->at("d").kept);
    // "d" came without a "why", so its reason must still say that it was refused.
    EXPECT_NE(verdicts->at("d").reason.find("refused"), std::string::npos);
}

}  // namespace
}  // namespace vurn::test
