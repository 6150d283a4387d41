/*
 * Sends the records waiting in the outbox to the records service, batch by batch, until none is
 * left, something fails or the caller cancels. Each batch is read, posted as one JSON array and
 * matched by record id with the service's verdicts; only then is it marked delivered, with the
 * refused records handed over to be set aside. Because of that order, a failure before the mark
 * leaves the batch waiting for a later delivery. The report carries the counts and the reason for
 * stopping short.
 */
#include "delivery.h"

#include <optional>

#include "outbox.h"
#include "records_answer.h"
#include "token_file.h"

namespace vurn {

namespace {

// Answers that are not a batch's results, in words that say what to do.
struct StatusRow {
    long status;
    const char* text;
};
constexpr StatusRow kStatusTexts[] = {
    {401, "the records service does not accept this station's token (HTTP 401): it is wrong or has been revoked; "
          "ask the service's administrator for a new one and put it in the token file"},
    {403, "the records service takes this token for reading only (HTTP 403): a station needs a station's token"},
    {413, "the records service found a batch too large (HTTP 413)"},
    {503, "the records service cannot reach its database now (HTTP 503); the records go when it can"},
};

std::string statusFailure(long status) {
    for (const StatusRow& row : kStatusTexts)
        if (row.status == status) return row.text;
    // A status without a row of its own, such as 302 or 500, is named by its number.
    return "the records service answered HTTP " + std::to_string(status) + " instead of the records' results";
}

// Each line was checked to be a JSON object when the batch was read.
std::string batchBody(const std::vector<OutboxRecord>& records) {
    std::string body = "[";
    for (const OutboxRecord& record : records) {
        // Before the first record the body holds only the bracket, so no comma goes there; no
        // records at all give [].
        if (body.size() > 1) body += ',';
        body += record.line;
    }
    return body + "]";
}

}  // namespace

std::string serviceEndpoint(std::string server, const std::string& path) {
    while (!server.empty() && server.back() == '/') server.pop_back();
    // The path brings its own leading slash: host// and /api/v1/records give host/api/v1/records.
    return server + path;
}

std::string waitingMessage(std::size_t waiting) {
    const std::string tail = " with the next run or `flashvurn480-cli --deliver-records`";
    if (waiting == 1) return "1 record waits for the records service; it goes" + tail;
    return std::to_string(waiting) + " records wait for the records service; they go" + tail;
}

DeliveryReport deliverWaiting(const DeliverySettings& settings, const std::atomic<bool>* cancel) {
    Outbox outbox(settings.recordsFile);
    DeliveryReport report;
    std::optional<std::string> token;
    std::string error;
    std::optional<decltype(OutboxBatch::end)> lastEnd;
    while (!(cancel && cancel->load())) {
        OutboxBatch batch = outbox.nextBatch(settings.maxRecords, settings.maxBytes, error);
        // Tested before the empty batch, so that a failed read is not taken for an outbox with
        // nothing left.
        if (!error.empty()) {
            report.failure = error;
            break;
        }
        if (batch.empty()) break;
        // Each batch must end past the last; one that does not (the file
        // replaced meanwhile, or what was delivered not remembered) would be
        // sent again and again. The next delivery starts afresh.
        if (lastEnd && batch.end <= *lastEnd) {
            report.failure = "the records file " + settings.recordsFile + " did not move on after a delivery";
            break;
        }
        lastEnd = batch.end;
        std::vector<SetAsideRecord> refused = batch.refused;
        std::size_t kept = 0, storedBefore = 0;
        // A batch may hold only lines already refused on reading; it needs neither token nor
        // network and is just marked.
        if (!batch.records.empty()) {
            // Read again at each delivery: a new token takes effect without a restart.
            if (!token) token = readTokenFile(settings.tokenFile, error);
            if (!token) {
                report.failure = error;
                break;
            }
            const HttpAnswer answer = postJson(HttpPost{serviceEndpoint(settings.server, "/api/v1/records"), *token,
                                                        batchBody(batch.records), settings.caFile,
                                                        settings.timeoutSeconds, cancel});
            if (answer.failure) {
                report.failure = "the records service at " + settings.server + ": " + answer.failure->text;
                // A timeout counts as unreachable too; other kinds of failure leave this false.
                report.unreachable = answer.failure->kind == HttpFailureKind::Unreachable ||
                                     answer.failure->kind == HttpFailureKind::TimedOut;
                break;
            }
            if (answer.status < 200 || answer.status > 299) {
                report.failure = statusFailure(answer.status);
                break;
            }
            const auto verdicts = parseRecordsAnswer(answer.body, error);
            if (!verdicts) {
                report.failure = error;
                break;
            }
            // Each record needs a verdict. With one missing, the whole batch stays unmarked and
            // the counts gathered here are dropped, since they reach the report only after the
            // mark.
            for (const OutboxRecord& record : batch.records) {
                const auto verdict = verdicts->find(record.recordId);
                if (verdict == verdicts->end()) {
                    error = "the records service's answer does not name record " + record.recordId +
                            "; it stays waiting";
                    break;
                }
                if (verdict->second.storedBefore) ++storedBefore;
                if (verdict->second.kept) ++kept;
                else refused.push_back({record.line, record.recordId, verdict->second.reason});
            }
            if (!error.empty()) {
                report.failure = error;
                break;
            }
        }
        // Moves past the whole batch, refused records included: of 10 records sent with 2 refused
        // by the service, delivered grows by 8 and setAside by 2.
        if (!outbox.markDelivered(batch.end, refused, error)) {
            report.failure = error;
            break;
        }
        report.delivered += kept;
        report.storedBefore += storedBefore;
        report.setAside += refused.size();
    }
    // A cancel ends the loop without giving a reason, so it is added here; a failure already found
    // is kept, as it says more.
    if (!report.failure && cancel && cancel->load()) report.failure = "delivery was stopped";
    // Counted after the loop, so each way out of it reports what is left.
    report.waiting = outbox.waitingCount();
    return report;
}

}  // namespace vurn
