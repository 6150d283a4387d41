#include "station_fixture.h"

#include <sys/stat.h>

#include <fstream>

namespace vurn::test {

// extraFields is pasted in as it stands, so it must bring its own leading comma, as in
// ,"refuse_me":"why".
std::string recordLine(const std::string& recordId, const std::string& extraFields) {
    return R"({"schema":1,"record_id":")" + recordId + R"(","outcome":"programmed")" + extraFields + "}\n";
}

void appendBytes(const std::string& path, const std::string& bytes) {
    std::ofstream(path, std::ios::binary | std::ios::app) << bytes;
}

void appendRecords(const std::string& recordsFile, const std::vector<std::string>& recordIds) {
    std::string lines;
    for (const std::string& id : recordIds) lines += recordLine(id);
    appendBytes(recordsFile, lines);
}

std::vector<std::string> numberedIds(const std::string& prefix, int count) {
    std::vector<std::string> ids;
    for (int i = 0; i < count; ++i) ids.push_back(prefix + std::to_string(i));
    return ids;
}

StationTest::StationTest() : recordsFile_(scratch_.path("records.jsonl")), tokenFile_(scratch_.path("token")) {
    writeToken(kToken);
    EXPECT_TRUE(service_.start());
}

void StationTest::writeToken(const std::string& token) {
    // This name must stay the one behind tokenFile_. The mode is narrowed afterwards because
    // readTokenFile refuses a token that others may read.
    scratch_.write("token", token + "\n");
    ::chmod(tokenFile_.c_str(), 0600);
}

DeliverySettings StationTest::settings() const {
    DeliverySettings settings;
    settings.recordsFile = recordsFile_;
    settings.server = service_.url();
    settings.tokenFile = tokenFile_;
    settings.timeoutSeconds = 10;
    return settings;
}

}  // namespace vurn::test
