/*
 * Answers the HTTP requests for records and summaries, in JSON or as a CSV download. A handler
 * first settles who is calling, then has the body or the query checked, and only then goes to the
 * store; a refusal on the way is already in `res` when the handler returns. The handlers keep
 * nothing between requests and share only the store. What they throw becomes a 503 or a 500 in one
 * place, the exception handler.
 */
#include "records_api.h"

#include <httplib.h>

#include <nlohmann/json.hpp>

#include "api_access.h"
#include "record_check.h"
#include "record_query.h"
#include "record_store.h"
#include "records_csv.h"

namespace vurn::records {
namespace {

using nlohmann::json;

constexpr const char* kJson = "application/json";

// One refused record does not sink its batch: the others are stored and the answer is 200, with a
// result per record in the batch's order. A 400 comes only before anything is stored.
void postRecords(const httplib::Request& req, httplib::Response& res, RecordStore& store) {
    const auto station = caller(req, res, store, Role::Station);
    if (!station) return;
    auto batch = checkBatch(req.body);
    if (!batch.error.empty()) return refuse(res, 400, batch.error);
    std::vector<const CheckedRecord*> accepted;
    // Pointers into `batch.records`, not copies: that vector must stay unchanged until the store
    // has used them.
    for (const auto& record : batch.records)
        if (record.refusal.empty()) accepted.push_back(&record);
    // The station's name comes from the token's holder, not from the records sent.
    const auto stored = store.store(station->name, accepted);
    json results = json::array();
    // `stored` has entries for accepted records only, so `next` counts those apart from the loop.
    // With three records of which the second is refused, `stored` has two entries: the first
    // record reads stored[0], the refused one reads none, the third reads stored[1].
    std::size_t next = 0, storedCount = 0, alreadyCount = 0, refusedCount = 0;
    for (const auto& record : batch.records) {
        json item = {{"index", record.index}, {"record_id", record.recordId ? json(*record.recordId) : json()}};
        if (!record.refusal.empty()) {
            item["status"] = "refused";
            item["why"] = record.refusal;
            ++refusedCount;
        } else if (stored[next++]) {
            item["status"] = "stored";
            ++storedCount;
        } else {
            item["status"] = "already stored";
            ++alreadyCount;
        }
        results.push_back(std::move(item));
    }
    answer(res, 200,
           {{"results", std::move(results)},
            {"stored", storedCount},
            {"already_stored", alreadyCount},
            {"refused", refusedCount}});
}

// The filtered records, or the refusal already in `res`.
std::optional<std::vector<std::string>> readRecords(const httplib::Request& req, httplib::Response& res,
                                                    RecordStore& store) {
    if (!caller(req, res, store, Role::Viewer)) return std::nullopt;
    RecordFilter filter;
    if (const auto why = readFilter(QueryParams(req.params.begin(), req.params.end()), filter); !why.empty()) {
        refuse(res, 400, why);
        return std::nullopt;
    }
    return store.find(filter);
}

void getRecords(const httplib::Request& req, httplib::Response& res, RecordStore& store) {
    const auto bodies = readRecords(req, res, store);
    if (!bodies) return;
    // The stored texts are JSON objects already: joined, not parsed again.
    std::string out = "{\"records\":[";
    // A comma goes before every text but the first; with no records the body is {"records":[]}.
    for (std::size_t i = 0; i < bodies->size(); ++i) out += (i ? "," : "") + (*bodies)[i];
    out += "]}\n";
    res.set_content(out, kJson);
}

void getCsv(const httplib::Request& req, httplib::Response& res, RecordStore& store) {
    const auto bodies = readRecords(req, res, store);
    if (!bodies) return;
    res.set_header("Content-Disposition", "attachment; filename=\"records.csv\"");
    res.set_content(recordsCsv(*bodies), "text/csv; charset=utf-8");
}

void getSummary(const httplib::Request& req, httplib::Response& res, RecordStore& store) {
    if (!caller(req, res, store, Role::Viewer)) return;
    std::optional<std::string> since;
    if (const auto why = readSince(QueryParams(req.params.begin(), req.params.end()), since); !why.empty())
        return refuse(res, 400, why);
    json days = json::array();
    for (const auto& row : store.summary(since))
        days.push_back({{"station", row.station},
                        {"day", row.day},
                        {"modules", row.modules},
                        {"programmed", row.programmed},
                        {"failed", row.failed},
                        {"by_outcome", row.byOutcome}});
    answer(res, 200, {{"summary", std::move(days)}});
}

}  // namespace

void installRecordsApi(httplib::Server& server, RecordStore& store, std::function<void(const std::string&)> log) {
    // The 413 text below says 1 MiB in words: it has to change along with kMaxBodyBytes.
    server.set_payload_max_length(kMaxBodyBytes);
    // Each route keeps a reference to the store, which therefore has to outlive the server's last
    // request.
    const auto route = [&store](void (*handler)(const httplib::Request&, httplib::Response&, RecordStore&)) {
        return [&store, handler](const httplib::Request& req, httplib::Response& res) { handler(req, res, store); };
    };
    server.Post("/api/v1/records", route(postRecords));
    server.Get("/api/v1/records", route(getRecords));
    server.Get("/api/v1/records.csv", route(getCsv));
    server.Get("/api/v1/summary", route(getSummary));
    server.Get("/healthz", [&store](const httplib::Request&, httplib::Response& res) {
        // Asked without a token. When the ping throws, the exception handler below answers instead
        // of "ok": 503 for a database out of reach, otherwise 500.
        store.ping();
        res.set_content("ok\n", "text/plain");
    });
    // A database out of reach is the service's trouble, not the request's:
    // 503 tells a station to try again later. Anything else unexpected is a
    // 500 with the reason in the log.
    server.set_exception_handler([log](const httplib::Request& req, httplib::Response& res, std::exception_ptr error) {
        std::string why = "unknown failure";
        bool unavailable = false;
        try {
            std::rethrow_exception(error);
        } catch (const SqlError& e) {
            // Caught ahead of std::exception, its base: in the other order `unavailable` would
            // stay false and an outage would be answered with 500.
            why = e.what();
            unavailable = e.unavailable();
        } catch (const std::exception& e) {
            why = e.what();
        } catch (...) {
        }
        log(req.method + " " + req.path + ": " + why);
        if (unavailable) {
            res.set_header("Retry-After", "5");
            refuse(res, 503, "the database cannot be reached now; try again later");
        } else {
            refuse(res, 500, "the service failed; its log says why");
        }
    });
    // httplib's own refusals (413, 404, 400 of a broken request) come
    // without a body: say what they mean.
    server.set_error_handler([](const httplib::Request& req, httplib::Response& res) {
        // httplib calls this for the handlers' own refusals too: those have their text already and
        // keep it.
        if (!res.body.empty()) return;
        // httplib reads a form's body (curl's default type for --data) only
        // up to 8 KiB: the type is what to mend, not the size.
        if (res.status == 413 && req.get_header_value("Content-Type").starts_with("application/x-www-form-urlencoded"))
            refuse(res, 413, "a body sent as a form (Content-Type: application/x-www-form-urlencoded, curl's default"
                             " for --data) is taken only up to 8 KiB; send it with Content-Type: application/json");
        else if (res.status == 413) refuse(res, 413, "the body is over 1 MiB; send the records in smaller batches");
        else if (res.status == 404) refuse(res, 404, "no such resource; the API is under /api/v1/");
        else refuse(res, res.status, "the request was refused (HTTP " + std::to_string(res.status) + ")");
    });
    // Runs on the server's threads, so `log` has to bear calls at the same time. `path` comes
    // without the query, so filter values stay out of the log.
    server.set_logger([log](const httplib::Request& req, const httplib::Response& res) {
        log(req.remote_addr + " " + req.method + " " + req.path + " " + std::to_string(res.status));
    });
}

}  // namespace vurn::records
