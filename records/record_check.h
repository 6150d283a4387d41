#pragma once
// What the service accepts as a batch of records, apart from any server or
// database: a JSON array of objects, each checked against the record's field
// list (schema 1). Kept free of I/O so that it can be fuzzed on its own.
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include <nlohmann/json.hpp>

namespace vurn::records {

// The columns the service filters and sorts on, taken from an accepted record.
struct RecordKeys {
    std::string recordId;
    std::string time;     // when the run ended, "2026-12-17T09:41:07Z"
    std::string started;  // when it began, same form
    std::optional<std::string> moduleId;
    std::string outcome;
};

struct CheckedRecord {
    std::size_t index = 0;                 // place in the batch, from 0
    std::optional<std::string> recordId;   // when the record names one, even if refused
    std::string refusal;                   // empty when accepted
    RecordKeys keys;                       // set when accepted
    nlohmann::json record;                 // the accepted record as sent
};

struct BatchCheck {
    std::string error;  // the whole body refused (not JSON, not an array): why
    std::vector<CheckedRecord> records;
};

// More records than this in one body are refused whole: a body of empty
// objects would otherwise cost a hundred times its size in answers.
inline constexpr std::size_t kMaxRecordsPerBatch = 10000;

// Checks one record; returns why it is refused, or an empty text and its keys.
std::string checkRecord(const nlohmann::json& record, RecordKeys& keys);

// Parses and checks a request body. Never throws for any bytes.
BatchCheck checkBatch(std::string_view body);

// The record's known fields (schema 1), in the order a table shows them.
std::vector<std::string> recordFieldNames();

// True for "2026-12-17T09:41:07Z": a real UTC date and time, the form every
// front end writes, so that text order is time order.
bool isUtcTime(std::string_view text);
// True for a real day "2026-12-17".
bool isDay(std::string_view text);

}  // namespace vurn::records
