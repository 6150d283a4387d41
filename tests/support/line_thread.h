#pragma once
// The module on the far end of a line, answering on a thread of its own, so
// that received bytes arrive concurrently with the worker's polls, as they
// do from the serial event thread.
#include <chrono>
#include <condition_variable>
#include <functional>
#include <deque>
#include <mutex>
#include <string>
#include <thread>

#include "fake_module.h"
#include "fake_port.h"
#include "wait_until.h"

namespace vurn::test {

// Hands the module's replies to a thread of their own, so that received bytes
// arrive concurrently with the worker's polls.
class LineThread {
public:
    LineThread(FakePort& port, FakeModule& module) : port_(port), module_(module) {
        port_.onWrite = [this](const std::string& request) {
            std::lock_guard<std::mutex> g(m_);
            queue_.push_back(request);
            cv_.notify_one();
        };
        thread_ = std::thread([this] { run(); });
    }
    ~LineThread() {
        {
            std::lock_guard<std::mutex> g(m_);
            stop_ = true;
        }
        cv_.notify_one();
        thread_.join();
    }

private:
    void run() {
        std::unique_lock<std::mutex> lock(m_);
        for (;;) {
            cv_.wait(lock, [this] { return stop_ || !queue_.empty(); });
            if (stop_) return;
            const std::string request = queue_.front();
            queue_.pop_front();
            const std::string reply = module_.replyTo(request);
            lock.unlock();
            if (!reply.empty()) port_.deliver(reply);
            lock.lock();
        }
    }

    FakePort& port_;
    FakeModule& module_;
    std::mutex m_;
    std::condition_variable cv_;
    std::deque<std::string> queue_;
    bool stop_ = false;
    std::thread thread_;
};

}  // namespace vurn::test
