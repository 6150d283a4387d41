/*
 * Decides which posted records are accepted, without touching a database. checkBatch parses a
 * request body and refuses it whole when it is not a JSON array or is too long; otherwise
 * checkRecord judges each element alone, so one bad record doesn't spoil the rest. A record is
 * held against the kFields table, which gives each known field's type, whether it must be there
 * and its form. Accepted records come back with the keys the store puts in columns, refused ones
 * with a reason to send back.
 */
#include "record_check.h"

#include <array>
#include <cctype>
#include <chrono>
#include <iterator>

#include "json_depth.h"

namespace vurn::records {
namespace {

using nlohmann::json;

// A record's fields are flat; a newer front end's own fields may nest a
// little. Deeper is refused before it is ever written out again.
constexpr int kMaxRecordDepth = 16;

// Integer takes whole numbers only, Number also fractions. TextOrNull lets a front end say "not
// known" with null instead of leaving the field out.
enum class Kind { Integer, Number, Text, TextOrNull };

// A value's form beyond its JSON type; nullptr when any text will do.
using FormCheck = bool (*)(std::string_view);

// Upper and lower case digits both pass, and the text is not changed to one of them.
bool isHexOf(std::string_view text, std::size_t length) {
    if (text.size() != length) return false;
    for (const char c : text)
        if (!std::isxdigit(static_cast<unsigned char>(c))) return false;
    return true;
}

// A random UUID as the front ends make it: 8-4-4-4-12 hexadecimal digits.
bool isUuid(std::string_view text) {
    if (text.size() != 36) return false;
    for (std::size_t i = 0; i < text.size(); ++i) {
        const bool dash = i == 8 || i == 13 || i == 18 || i == 23;
        if (dash ? text[i] != '-' : !std::isxdigit(static_cast<unsigned char>(text[i]))) return false;
    }
    return true;
}

bool isSha256(std::string_view text) { return isHexOf(text, 64); }

// Compared exactly, so "CLI" is refused. A name added here belongs in the refusal text in kFields
// as well.
bool isFrontEnd(std::string_view text) {
    static constexpr std::array<std::string_view, 4> kFrontEnds = {"wizard", "cli", "line", "station"};
    for (const auto name : kFrontEnds)
        if (text == name) return true;
    return false;
}

bool isNonEmpty(std::string_view text) { return !text.empty(); }

// One row of the table below. A row with a form needs a formText too, since the refusal appends
// it; with a null form both stay unused.
struct FieldRule {
    const char* name;
    Kind kind;
    bool required;
    FormCheck form;
    const char* formText;  // what the form is, for the refusal
};

// The record's fields (schema 1). Fields not named here are kept as sent:
// a newer front end may add some before the schema changes.
constexpr FieldRule kFields[] = {
    {"schema", Kind::Integer, true, nullptr, nullptr},
    {"record_id", Kind::Text, true, isUuid, "a UUID like 0f8e2a9c-3b1d-4c5e-9f70-1a2b3c4d5e6f"},
    {"started", Kind::Text, true, isUtcTime, "a UTC time like 2026-12-17T09:41:07Z"},
    {"time", Kind::Text, true, isUtcTime, "a UTC time like 2026-12-17T09:41:07Z"},
    {"code", Kind::Integer, true, nullptr, nullptr},
    {"outcome", Kind::Text, true, isNonEmpty, "a non-empty text"},
    {"station", Kind::TextOrNull, false, nullptr, nullptr},
    {"operator", Kind::TextOrNull, false, nullptr, nullptr},
    {"tool_version", Kind::Text, false, nullptr, nullptr},
    {"front_end", Kind::Text, false, isFrontEnd, "one of wizard, cli, line, station"},
    {"port", Kind::Text, false, nullptr, nullptr},
    {"seconds", Kind::Number, false, nullptr, nullptr},
    {"module_id", Kind::TextOrNull, false, nullptr, nullptr},
    {"module_version", Kind::TextOrNull, false, nullptr, nullptr},
    {"module_built", Kind::TextOrNull, false, nullptr, nullptr},
    {"package_version", Kind::TextOrNull, false, nullptr, nullptr},
    {"package_built", Kind::TextOrNull, false, nullptr, nullptr},
    {"package_sha256", Kind::TextOrNull, false, isSha256, "64 hexadecimal digits"},
    {"package_file", Kind::TextOrNull, false, nullptr, nullptr},
    {"package_missing", Kind::TextOrNull, false, nullptr, nullptr},
    {"signer", Kind::TextOrNull, false, nullptr, nullptr},
    {"lines_written", Kind::Integer, false, nullptr, nullptr},
    {"reason", Kind::TextOrNull, false, nullptr, nullptr},
};

// Completes the sentence "the field ... must be ...", so each text carries its article.
const char* kindText(Kind kind) {
    switch (kind) {
    case Kind::Integer: return "an integer";
    case Kind::Number: return "a number";
    case Kind::Text: return "a text";
    case Kind::TextOrNull: return "a text or null";
    }
    return "?";
}

// is_number_integer goes by how the number was written: 3 is an integer, 3.0 is not, while
// is_number takes both.
bool hasKind(const json& value, Kind kind) {
    switch (kind) {
    case Kind::Integer: return value.is_number_integer();
    case Kind::Number: return value.is_number();
    case Kind::Text: return value.is_string();
    case Kind::TextOrNull: return value.is_string() || value.is_null();
    }
    return false;
}

// Reads `count` digits from `at`, or returns -1 when one of them is no digit, so signs and spaces
// are refused. The caller must have checked the length, as the index isn't; up to four digits are
// asked for, far from overflowing an int.
int digitsAt(std::string_view text, std::size_t at, std::size_t count) {
    int value = 0;
    for (std::size_t i = at; i < at + count; ++i) {
        if (!std::isdigit(static_cast<unsigned char>(text[i]))) return -1;
        value = value * 10 + (text[i] - '0');
    }
    return value;
}

}  // namespace

// The order is that of kFields, so moving a row there moves a column here.
std::vector<std::string> recordFieldNames() {
    std::vector<std::string> names;
    for (const auto& rule : kFields) names.emplace_back(rule.name);
    return names;
}

bool isDay(std::string_view text) {
    if (text.size() != 10 || text[4] != '-' || text[7] != '-') return false;
    const int year = digitsAt(text, 0, 4), month = digitsAt(text, 5, 2), day = digitsAt(text, 8, 2);
    if (year < 0 || month < 0 || day < 0) return false;
    using namespace std::chrono;
    // ok() knows the calendar: 2026-02-29 is refused and 2028-02-29 accepted, and so are month 00
    // and April 31 refused.
    return year_month_day(std::chrono::year(year), std::chrono::month(static_cast<unsigned>(month)),
                          std::chrono::day(static_cast<unsigned>(day)))
        .ok();
}

bool isUtcTime(std::string_view text) {
    // The length is tested first, so the fixed positions after it exist.
    if (text.size() != 20 || text[10] != 'T' || text[13] != ':' || text[16] != ':' || text[19] != 'Z') return false;
    if (!isDay(text.substr(0, 10))) return false;
    const int hour = digitsAt(text, 11, 2), minute = digitsAt(text, 14, 2), second = digitsAt(text, 17, 2);
    // Second 60 is refused, so a leap second can't be written; hour 24 is refused too.
    return hour >= 0 && hour < 24 && minute >= 0 && minute < 60 && second >= 0 && second < 60;
}

// Returns the first reason found, not all of them. `keys` is written only once every check has
// passed, so a refused record leaves it as it was.
std::string checkRecord(const json& record, RecordKeys& keys) {
    if (!record.is_object()) return "a record must be a JSON object";
    if (!nestsAtMost(record, kMaxRecordDepth))
        return "the record nests deeper than " + std::to_string(kMaxRecordDepth) + " levels; a record is flat";
    // Another schema's fields may mean other things: refused as a whole.
    if (const auto schema = record.find("schema"); schema != record.end() && schema->is_number() && *schema != 1)
        return "unknown \"schema\" " + schema->dump() + ": this service knows schema 1";
    // Goes through the table, not the record, so unknown fields are never looked at. A "schema" of
    // 1.0 or "1" gets past the test above, which stops only other numbers, and is refused here as
    // not an integer.
    for (const auto& rule : kFields) {
        const auto field = record.find(rule.name);
        if (field == record.end()) {
            if (rule.required) return std::string("the field \"") + rule.name + "\" is missing";
            continue;
        }
        if (!hasKind(*field, rule.kind))
            return std::string("the field \"") + rule.name + "\" must be " + kindText(rule.kind);
        // A null has no form to check: "package_sha256": null passes, while an empty text there is
        // refused.
        if (rule.form && field->is_string() && !rule.form(field->get_ref<const std::string&>()))
            return std::string("the field \"") + rule.name + "\" must be " + rule.formText;
    }
    // Both fields are known to be present texts here, which reading them this way relies on. Their
    // fixed form lets text comparison stand for time; equal times are accepted.
    if (record["started"].get_ref<const std::string&>() > record["time"].get_ref<const std::string&>())
        return "\"started\" is later than \"time\"";
    keys.recordId = record["record_id"].get<std::string>();
    keys.time = record["time"].get<std::string>();
    keys.started = record["started"].get<std::string>();
    keys.outcome = record["outcome"].get<std::string>();
    const auto moduleId = record.find("module_id");
    // Cleared first because `keys` may hold an earlier record's value. A null and an absent
    // module_id both end up as no value.
    keys.moduleId.reset();
    if (moduleId != record.end() && moduleId->is_string()) keys.moduleId = moduleId->get<std::string>();
    return {};
}

BatchCheck checkBatch(std::string_view body) {
    BatchCheck check;
    // The last argument turns exceptions off: a bad body, an empty one included, gives a discarded
    // value instead.
    json batch = json::parse(body.begin(), body.end(), nullptr, false);
    if (batch.is_discarded()) {
        check.error = "the body is not JSON (or not UTF-8); send a JSON array of records";
        return check;
    }
    if (!batch.is_array()) {
        check.error = "the body must be a JSON array of records, even for one record";
        return check;
    }
    if (batch.size() > kMaxRecordsPerBatch) {
        check.error = "a batch holds at most " + std::to_string(kMaxRecordsPerBatch) +
                      " records; send them in smaller batches";
        return check;
    }
    // An empty array is fine and gives an empty list without an error.
    check.records.reserve(batch.size());
    for (std::size_t i = 0; i < batch.size(); ++i) {
        CheckedRecord item;
        item.index = i;
        auto& record = batch[i];
        // Read before the check so that a refusal can still name its record. It is the text as
        // sent and need not be a UUID.
        if (record.is_object()) {
            const auto id = record.find("record_id");
            if (id != record.end() && id->is_string()) item.recordId = id->get<std::string>();
        }
        item.refusal = checkRecord(record, item.keys);
        // Moved only after recordId and the keys were copied out. A refused item keeps a null
        // record, so look at `refusal` before using it.
        if (item.refusal.empty()) item.record = std::move(record);
        check.records.push_back(std::move(item));
    }
    return check;
}

}  // namespace vurn::records
