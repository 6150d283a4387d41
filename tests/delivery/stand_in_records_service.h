#pragma once
// A small records service on loopback for the station's tests: it takes
// POST /api/v1/records with one bearer token, stores each record_id once,
// answers each as "stored" or "already stored", and refuses records that
// carry "refuse_me" with that field's text as the reason. It also takes
// POST /api/v1/events and keeps what came, in order.
#include <cstddef>
#include <map>
#include <memory>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include <nlohmann/json.hpp>

namespace httplib {
class Server;
}

namespace vurn::test {

class StandInRecordsService {
public:
    explicit StandInRecordsService(std::string token);
    ~StandInRecordsService();

    // Listens on `port`, or on any free one when 0; false when it cannot.
    bool start(int port = 0);
    // The same over TLS with this certificate (PEM) for "localhost".
    bool startSecure(const std::string& certificateFile, const std::string& keyFile);
    void stop();

    int port() const { return port_; }
    std::string url() const {
        return secure_ ? "https://localhost:" + std::to_string(port_) : "http://127.0.0.1:" + std::to_string(port_);
    }

    // How often each record_id came in, resends included.
    std::map<std::string, int> received() const;
    // The record_ids stored (each once).
    std::size_t stored() const;
    std::size_t posts() const;
    std::size_t largestBatch() const;
    // Every live event received, in order, and how many each request held.
    std::vector<nlohmann::json> events() const;
    std::vector<std::size_t> eventRequests() const;

private:
    bool listen(std::unique_ptr<httplib::Server> server, int port);
    std::string answer(const std::string& body);

    const std::string token_;
    int port_ = 0;
    bool secure_ = false;
    std::unique_ptr<httplib::Server> server_;
    std::thread thread_;
    mutable std::mutex mutex_;
    std::map<std::string, int> received_;
    std::map<std::string, bool> stored_;
    std::size_t posts_ = 0;
    std::size_t largestBatch_ = 0;
    std::vector<nlohmann::json> events_;
    std::vector<std::size_t> eventRequests_;
};

}  // namespace vurn::test
