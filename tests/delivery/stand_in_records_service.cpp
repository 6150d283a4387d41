/*
 * Runs an httplib server on a thread of its own and answers two POST routes behind one bearer
 * token, keeping tallies in memory. Both ways of starting hand their server to listen(), which
 * sets the routes, binds, starts the thread and returns once the loop runs. Handlers run on the
 * server's threads while a test reads the tallies from its own, so both sides take mutex_ and the
 * getters return copies. stop() leaves the tallies as they are, and start() may follow it on the
 * same port.
 */
#include "stand_in_records_service.h"

#include <httplib.h>
#include <nlohmann/json.hpp>

#include <algorithm>
#include <chrono>
#include <utility>

namespace vurn::test {

StandInRecordsService::StandInRecordsService(std::string token) : token_(std::move(token)) {}

// A std::thread destroyed while still joinable ends the program, so the thread is joined here even
// when a test never called stop().
StandInRecordsService::~StandInRecordsService() { stop(); }

bool StandInRecordsService::start(int port) { return listen(std::make_unique<httplib::Server>(), port); }

bool StandInRecordsService::startSecure(const std::string& certificateFile, const std::string& keyFile) {
    secure_ = true;
    return listen(std::make_unique<httplib::SSLServer>(certificateFile.c_str(), keyFile.c_str()), 0);
}

bool StandInRecordsService::listen(std::unique_ptr<httplib::Server> server, int port) {
    server_ = std::move(server);
    // A TLS server is not valid when its certificate or key could not be loaded.
    if (!server_->is_valid()) return false;
    server_->Post("/api/v1/records", [this](const httplib::Request& request, httplib::Response& response) {
        if (request.get_header_value("Authorization") != "Bearer " + token_) {
            response.status = 401;
            response.set_content(R"({"error":"unknown token"})", "application/json");
            return;
        }
        response.set_content(answer(request.body), "application/json");
    });
    server_->Post("/api/v1/events", [this](const httplib::Request& request, httplib::Response& response) {
        if (request.get_header_value("Authorization") != "Bearer " + token_) {
            response.status = 401;
            return;
        }
        // With exceptions turned off, a body that is not JSON parses to a discarded value, which
        // is no array and so gets the 400 below.
        const auto events = nlohmann::json::parse(request.body, nullptr, false);
        if (!events.is_array()) {
            response.status = 400;
            return;
        }
        // One lock covers both lists, so they agree: a request of three events adds a single 3 to
        // eventRequests_ and three entries to events_.
        std::lock_guard<std::mutex> lock(mutex_);
        eventRequests_.push_back(events.size());
        for (const auto& event : events) events_.push_back(event);
        response.status = 202;
        response.set_content(R"({"accepted":)" + std::to_string(events.size()) + R"(,"dropped":0})", "application/json");
    });
    // The two binds report failure differently, -1 from the first and false from the second; both
    // end up as a port_ that is not positive.
    if (port == 0) port_ = server_->bind_to_any_port("127.0.0.1");
    else port_ = server_->bind_to_port("127.0.0.1", port) ? port : -1;
    if (port_ <= 0) return false;
    // Bound already: a connection made before the loop runs waits in the backlog.
    thread_ = std::thread([this] { server_->listen_after_bind(); });
    // stop() does nothing to a server whose loop has not begun yet.
    while (!server_->is_running()) std::this_thread::sleep_for(std::chrono::milliseconds(1));
    return true;
}

// The order matters: the thread is inside server_ until stop() makes its loop return, so the
// server is destroyed only after the join. A second call finds neither server nor thread and does
// nothing.
void StandInRecordsService::stop() {
    if (server_) server_->stop();
    if (thread_.joinable()) thread_.join();
    server_.reset();
}

std::vector<nlohmann::json> StandInRecordsService::events() const {
    std::lock_guard<std::mutex> lock(mutex_);
    return events_;
}

std::vector<std::size_t> StandInRecordsService::eventRequests() const {
    std::lock_guard<std::mutex> lock(mutex_);
    return eventRequests_;
}

std::string StandInRecordsService::answer(const std::string& body) {
    // Parsed before the lock and the counting, so a body that is not JSON throws with no tally
    // changed.
    const nlohmann::json records = nlohmann::json::parse(body);
    nlohmann::json results = nlohmann::json::array();
    const std::lock_guard<std::mutex> lock(mutex_);
    ++posts_;
    largestBatch_ = std::max(largestBatch_, records.size());
    for (const nlohmann::json& record : records) {
        const std::string id = record.at("record_id");
        // Counted ahead of the refusal check, so received() includes refused records while
        // stored() does not.
        ++received_[id];
        if (record.contains("refuse_me")) {
            results.push_back({{"record_id", id}, {"status", "refused"}, {"why", record["refuse_me"]}});
            continue;
        }
        // Looked up before the id is entered below. The same id twice in one batch is therefore
        // answered "stored", then "already stored".
        const bool before = stored_.count(id) > 0;
        stored_[id] = true;
        results.push_back({{"record_id", id}, {"status", before ? "already stored" : "stored"}});
    }
    return nlohmann::json{{"results", results}}.dump();
}

std::map<std::string, int> StandInRecordsService::received() const {
    const std::lock_guard<std::mutex> lock(mutex_);
    return received_;
}

std::size_t StandInRecordsService::stored() const {
    const std::lock_guard<std::mutex> lock(mutex_);
    return stored_.size();
}

std::size_t StandInRecordsService::posts() const {
    const std::lock_guard<std::mutex> lock(mutex_);
    return posts_;
}

std::size_t StandInRecordsService::largestBatch() const {
    const std::lock_guard<std::mutex> lock(mutex_);
    return largestBatch_;
}

}  // namespace vurn::test
