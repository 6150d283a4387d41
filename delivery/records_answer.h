#pragma once
// The records service's answer to a POST of records:
//   {"results": [{"record_id": "...", "status": "stored" | "already stored" | "refused",
//                 "reason": "why, when refused"}, ...]}
#include <map>
#include <optional>
#include <string>

namespace vurn {

struct RecordVerdict {
    bool kept = false;           // stored now or before
    bool storedBefore = false;   // "already stored": an earlier delivery took it
    std::string reason;  // why it was refused
};

// Each record_id named in the answer with its verdict; nothing, with `error`
// saying why, when the answer is not of that form.
std::optional<std::map<std::string, RecordVerdict>> parseRecordsAnswer(const std::string& body, std::string& error);

}  // namespace vurn
