#pragma once
// The station's outbox: its records file, one JSON object a line, appended by
// whichever program ran a module. What has been delivered is remembered
// beside it ("<file>.delivered", a byte offset), so a restart sends only what
// may not have arrived. Records that can never be delivered are set aside in
// "<file>.refused" with the reason, so they do not hold up the rest.
#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

namespace vurn {

struct OutboxRecord {
    std::string line;      // the record as the file holds it, without the line end
    std::string recordId;  // its "record_id", empty when it has none
};

struct SetAsideRecord {
    std::string line;
    std::string recordId;
    std::string reason;
};

struct OutboxBatch {
    std::vector<OutboxRecord> records;    // to send
    std::vector<SetAsideRecord> refused;  // never to send: not a JSON object, or too large
    std::uint64_t end = 0;                // the offset after the batch's last whole line
    bool empty() const { return records.empty() && refused.empty(); }
};

class Outbox {
public:
    explicit Outbox(std::string recordsFile);

    const std::string& recordsFile() const { return recordsFile_; }
    std::string deliveredFile() const { return recordsFile_ + ".delivered"; }
    std::string refusedFile() const { return recordsFile_ + ".refused"; }

    // The next whole lines after what was delivered, at most `maxRecords`
    // records and `maxBytes` of them (a single larger record is set aside).
    // A last line without its line end is still being written: it waits.
    OutboxBatch nextBatch(std::size_t maxRecords, std::size_t maxBytes, std::string& error) const;

    // Whole lines not yet delivered.
    std::size_t waitingCount() const;

    // Remembers everything before `end` as delivered, and keeps the batch's
    // refused records in the refused file.
    bool markDelivered(std::uint64_t end, const std::vector<SetAsideRecord>& refused, std::string& error);

private:
    std::uint64_t startOffset() const;

    std::string recordsFile_;
};

}  // namespace vurn
