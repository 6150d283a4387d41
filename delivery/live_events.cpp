#include "live_events.h"

#include <algorithm>
#include <cstdio>
#include <utility>

#include "delivery.h"
#include "http_client.h"
#include "token_file.h"

namespace vurn {
namespace {

// The last word a service may have on events: a stopping station does not
// wait longer for it.
constexpr int kLastRequestSeconds = 2;

}  // namespace

std::string utcNowMillis() {
    using namespace std::chrono;
    const auto now = floor<milliseconds>(system_clock::now());
    const auto day = floor<days>(now);
    const year_month_day date{day};
    const hh_mm_ss<milliseconds> time{now - day};
    char text[32];
    std::snprintf(text, sizeof text, "%04d-%02u-%02uT%02d:%02d:%02d.%03dZ", static_cast<int>(date.year()),
                  static_cast<unsigned>(date.month()), static_cast<unsigned>(date.day()),
                  static_cast<int>(time.hours().count()), static_cast<int>(time.minutes().count()),
                  static_cast<int>(time.seconds().count()), static_cast<int>(time.subseconds().count()));
    return text;
}

LiveEvents::LiveEvents(LiveEventsSettings settings) : settings_(std::move(settings)), thread_([this] { run(); }) {}

LiveEvents::~LiveEvents() {
    std::unique_lock<std::mutex> lock(mutex_);
    stopping_ = true;
    wake_.notify_one();
    // A request under way and the last one get their short while; a service
    // that takes longer does not hold the program up.
    finished_.wait_for(lock, std::chrono::seconds(kLastRequestSeconds + 1), [this] { return done_; });
    cancel_ = true;
    lock.unlock();
    thread_.join();
}

void LiveEvents::send(nlohmann::ordered_json event) {
    event["time"] = utcNowMillis();
    {
        const std::lock_guard<std::mutex> lock(mutex_);
        if (stopping_) return;
        if (waiting_.size() >= settings_.mostWaiting) {
            waiting_.pop_front();
            ++dropped_;
        }
        waiting_.push_back(std::move(event));
    }
    wake_.notify_one();
}

bool LiveEvents::post(const std::string& body, int timeoutSeconds) {
    if (token_.empty()) {
        std::string error;
        const auto token = readTokenFile(settings_.tokenFile, error);
        if (!token) return false;
        token_ = *token;
    }
    const HttpAnswer answer =
        postJson(HttpPost{serviceEndpoint(settings_.server, "/api/v1/events"), token_, body, settings_.caFile, timeoutSeconds, &cancel_});
    if (answer.failure) return false;
    // A refused token may have been replaced in its file meanwhile.
    if (answer.status == 401 || answer.status == 403) token_.clear();
    return answer.status >= 200 && answer.status <= 299;
}

void LiveEvents::run() {
    std::chrono::milliseconds pause{0};
    for (;;) {
        std::vector<nlohmann::ordered_json> batch;
        bool last = false;
        {
            std::unique_lock<std::mutex> lock(mutex_);
            if (pause.count() > 0) wake_.wait_for(lock, pause, [this] { return stopping_; });
            wake_.wait(lock, [this] { return stopping_ || !waiting_.empty(); });
            // Events that come close together go in one request.
            if (!stopping_)
                wake_.wait_for(lock, settings_.gather,
                               [this] { return stopping_ || waiting_.size() >= settings_.mostPerRequest; });
            last = stopping_;
            const std::size_t count = std::min(waiting_.size(), settings_.mostPerRequest);
            for (std::size_t i = 0; i < count; ++i) {
                batch.push_back(std::move(waiting_.front()));
                waiting_.pop_front();
            }
        }
        if (!batch.empty()) {
            nlohmann::ordered_json body = nlohmann::ordered_json::array();
            for (auto& event : batch) body.push_back(std::move(event));
            const std::string text = body.dump(-1, ' ', false, nlohmann::json::error_handler_t::replace);
            if (post(text, last ? kLastRequestSeconds : settings_.timeoutSeconds)) {
                sent_ += batch.size();
                pause = std::chrono::milliseconds{0};
            } else {
                // Not sent again: by the time the service is back the board
                // wants what happens then, and the records hold the rest.
                dropped_ += batch.size();
                pause = std::clamp(pause * 2, settings_.firstPause, settings_.longestPause);
            }
        }
        if (last) break;
    }
    const std::lock_guard<std::mutex> lock(mutex_);
    done_ = true;
    finished_.notify_all();
}

}  // namespace vurn
