/*
 * Turns the body of the records service's reply into one verdict per record id, all or nothing: a
 * single malformed result rejects the whole answer, so the caller never gets half of one. When an
 * id appears twice, the later verdict replaces the earlier.
 */
#include "records_answer.h"

#include <nlohmann/json.hpp>

namespace vurn {

std::optional<std::map<std::string, RecordVerdict>> parseRecordsAnswer(const std::string& body, std::string& error) {
    // The false switches exceptions off: a body that is not JSON gives a discarded value instead,
    // which the next check looks for.
    const nlohmann::json answer = nlohmann::json::parse(body, nullptr, false);
    if (answer.is_discarded() || !answer.is_object() || !answer.contains("results") || !answer["results"].is_array()) {
        error = "the records service's answer is not the expected JSON (an object with \"results\")";
        return std::nullopt;
    }
    std::map<std::string, RecordVerdict> verdicts;
    for (const nlohmann::json& result : answer["results"]) {
        const auto id = result.is_object() ? result.find("record_id") : result.end();
        const auto status = result.is_object() ? result.find("status") : result.end();
        if (!result.is_object() || id == result.end() || !(id->is_string() || id->is_null()) ||
            status == result.end() || !status->is_string()) {
            error = "the records service's answer has a result without a record_id and a status";
            return std::nullopt;
        }
        // A record the service could not read an id from (null) was sent
        // without one, which the outbox never does; nothing waits on it.
        if (id->is_null()) continue;
        const std::string said = status->get<std::string>();
        RecordVerdict verdict;
        // The comparison is exact. "already stored" sets both flags and "stored" sets only kept;
        // every other status, also one not known here, counts as refused.
        verdict.storedBefore = said == "already stored";
        verdict.kept = said == "stored" || verdict.storedBefore;
        if (!verdict.kept) {
            const auto reason = result.find("why");
            verdict.reason = "refused by the records service (" + said + ")";
            if (reason != result.end() && reason->is_string()) verdict.reason += ": " + reason->get<std::string>();
        }
        verdicts[id->get<std::string>()] = verdict;
    }
    return verdicts;
}

}  // namespace vurn
