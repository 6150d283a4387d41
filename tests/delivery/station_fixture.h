#pragma once
// A station's outbox in a scratch folder, its token file, and the stand-in
// records service taking that token.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "delivery.h"
#include "stand_in_records_service.h"
#include "temp_dir.h"

namespace vurn::test {

// One record line as the tool writes it.
std::string recordLine(const std::string& recordId, const std::string& extraFields = "");

// Appends whole record lines for these ids to the records file.
void appendRecords(const std::string& recordsFile, const std::vector<std::string>& recordIds);
void appendBytes(const std::string& path, const std::string& bytes);

// "r0" .. "r<count-1>" after `prefix`.
std::vector<std::string> numberedIds(const std::string& prefix, int count);

class StationTest : public ::testing::Test {
protected:
    static constexpr const char* kToken = "s3cret-station-token";

    StationTest();

    DeliverySettings settings() const;
    void writeToken(const std::string& token);

    TempDir scratch_{"vurn_delivery_"};
    StandInRecordsService service_{kToken};
    std::string recordsFile_;
    std::string tokenFile_;
};

}  // namespace vurn::test
