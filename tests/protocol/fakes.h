/*
 * Lets the engine run without hardware by closing the loop between what it writes and what it
 * receives. A write is recorded and passed to the test's hook, which can ask the module for a
 * reply and queue it on the port; the port then calls the receive handler, and that reads the
 * bytes back. The wizard keeps what it was shown and takes its answers from a queue filled
 * beforehand. Port and wizard guard their records with a mutex, and the copying accessors serve
 * tests that look while another thread is still at work.
 */
#pragma once
// Test doubles for the engine: a port whose line is a string, a wizard that
// records what it is asked to show, a module that answers like a healthy one,
// and an ISP stage that counts its runs.
#include <algorithm>
#include <cstdint>
#include <deque>
#include <functional>
#include <mutex>
#include <stdexcept>
#include <string>
#include <vector>

#include "UDataMod.h"

namespace vurn::test {

// Takes ints so that values above 0x7F need no cast at the call. Zero bytes are kept, unlike with
// a C string literal: bytes({0xEE, 0x00, 0x0A}) is 3 long.
inline std::string bytes(std::initializer_list<int> values) {
    std::string out;
    for (int v : values) out.push_back(static_cast<char>(v));
    return out;
}

// Handlers and the write hook are copied under the lock and called after it is released. They call
// back into the port, and m_ is not recursive, so calling them with it held would deadlock.
class FakePort : public CommPort {
public:
    // Attempts are counted whether or not they succeed, and a refused one also leaves a previously
    // open port closed.
    bool Open() override {
        std::lock_guard<std::mutex> g(m_);
        ++opens;
        open_ = openSucceeds;
        return open_;
    }
    void Close() override {
        std::lock_guard<std::mutex> g(m_);
        ++closes;
        open_ = false;
    }
    bool IsOpen() const override {
        std::lock_guard<std::mutex> g(m_);
        return open_;
    }
    std::int32_t Read(void* buffer, std::int32_t count) override {
        std::lock_guard<std::mutex> g(m_);
        // Noted before the failure check, so a test can see how much was asked for even when the
        // read fails. A failed read leaves the queued bytes in place.
        lastReadRequest = count;
        if (readFails) return -1;
        // Hands over what is there and does not wait: 1024 asked with 10 queued returns 10, and an
        // empty queue returns 0.
        const auto n = std::min<std::size_t>(static_cast<std::size_t>(count), pending_.size());
        std::copy_n(pending_.begin(), n, static_cast<char*>(buffer));
        pending_.erase(0, n);
        return static_cast<std::int32_t>(n);
    }
    std::int32_t Write(const void* buffer, std::int32_t count) override {
        std::string data(static_cast<const char*>(buffer), static_cast<std::size_t>(count));
        std::function<void(const std::string&)> hook;
        {
            std::lock_guard<std::mutex> g(m_);
            writes.push_back(data);
            hook = onWrite;
        }
        // The hook runs on the writer's thread before Write() returns, so a reply delivered from
        // it reaches the engine while its send is still in progress.
        if (hook) hook(data);
        return count;
    }
    std::string DeviceName() const override { return name_; }
    void setDeviceName(const std::string& name) override { name_ = name; }
    TBaudRate BaudRate() const override { return rate_; }
    void setBaudRate(TBaudRate rate) override { rate_ = rate; }
    TParity Parity() const override { return parity_; }
    void setParity(TParity parity) override { parity_ = parity; }
    TStopbits Stopbits() const override { return stop_; }
    void setStopbits(TStopbits stop) override { stop_ = stop; }
    TDatabits Databits() const override { return data_; }
    void setDatabits(TDatabits bits) override { data_ = bits; }
    void setOnRxCharSignal(TC32RxCharEvent handler) override {
        std::lock_guard<std::mutex> g(m_);
        handler_ = std::move(handler);
    }
    void setOnErrorSignal(TC32ErrorEvent handler) override {
        std::lock_guard<std::mutex> g(m_);
        errorHandler_ = std::move(handler);
    }
    std::string lastOpenError() const override { return open_ ? "" : "refused by the test"; }

    // An error event of the port, as the event thread hands it over.
    void raiseErrors(std::int32_t errors) {
        // Works on a copy, so the handler may use the port or replace itself without touching the
        // lock held here.
        TC32ErrorEvent handler;
        {
            std::lock_guard<std::mutex> g(m_);
            handler = errorHandler_;
        }
        if (handler) handler(*this, errors);
    }

    // Bytes arriving from the module: queued, then the event is raised.
    void deliver(const std::string& data) {
        TC32RxCharEvent handler;
        std::int32_t waiting = 0;
        {
            std::lock_guard<std::mutex> g(m_);
            pending_ += data;
            handler = handler_;
            // The count covers everything unread, not just this delivery: 3 bytes left over plus 2
            // new ones are announced as 5. With no handler set, the bytes simply stay queued.
            waiting = static_cast<std::int32_t>(pending_.size());
        }
        if (handler) handler(*this, waiting);
    }
    std::vector<std::string> writesCopy() const {
        std::lock_guard<std::mutex> g(m_);
        return writes;
    }

    bool openSucceeds = true;
    bool readFails = false;
    int opens = 0;
    int closes = 0;
    std::int32_t lastReadRequest = 0;
    std::vector<std::string> writes;
    std::function<void(const std::string&)> onWrite;

private:
    mutable std::mutex m_;
    bool open_ = false;
    std::string pending_;
    std::string name_ = "/dev/fake";
    TBaudRate rate_ = cbr9600;
    TParity parity_ = paOdd;
    TStopbits stop_ = sb1_5;
    TDatabits data_ = da7;
    TC32RxCharEvent handler_;
    TC32ErrorEvent errorHandler_;
};

class FakeWizard : public WizardBridge {
public:
    explicit FakeWizard(Clock* clock = nullptr) : clock_(clock) {}

    void showStep(std::uint8_t code) override {
        std::lock_guard<std::mutex> g(m_);
        steps.push_back(code);
        // Kept in step with the steps list, so equal indexes belong together. Without a clock each
        // tick is 0.
        stepTicks.push_back(clock_ ? clock_->tickNow() : 0);
        shown_ = code;
    }
    std::uint8_t shownStep() override {
        std::lock_guard<std::mutex> g(m_);
        // A nonzero override lets a test claim that the window shows another step than the one
        // last requested.
        return reportedShownStep ? reportedShownStep : shown_;
    }
    void showProgress(std::int32_t percent) override {
        std::lock_guard<std::mutex> g(m_);
        progress.push_back(percent);
    }
    bool askYesNo(const std::string& text, const std::string& caption) override {
        std::lock_guard<std::mutex> g(m_);
        // Recorded before the queue is checked, so a question nobody expected is still in the list
        // after the throw.
        questions.push_back(caption + "|" + text);
        // An unplanned question raises an error instead of getting a default answer, which could
        // send the run down the wrong branch unnoticed.
        if (answers.empty()) throw std::logic_error("unexpected question: " + text);
        const bool answer = answers.front();
        answers.pop_front();
        return answer;
    }
    void addLog(const std::string& line) override {
        std::lock_guard<std::mutex> g(m_);
        log.push_back(line);
    }
    void setIspPanel(const std::string& caption, PanelColour colour) override {
        std::lock_guard<std::mutex> g(m_);
        ispPanel = caption;
        ispColour = colour;
    }
    std::string portName() override { return "/dev/fake"; }
    void showStatusText(const std::string& text) override {
        std::lock_guard<std::mutex> g(m_);
        statusTexts.push_back(text);
    }

    std::vector<std::uint8_t> stepsCopy() {
        std::lock_guard<std::mutex> g(m_);
        return steps;
    }
    std::vector<std::string> logCopy() {
        std::lock_guard<std::mutex> g(m_);
        return log;
    }
    void clearLog() {
        std::lock_guard<std::mutex> g(m_);
        log.clear();
    }

    std::vector<std::uint8_t> steps;
    std::vector<std::uint32_t> stepTicks;
    std::vector<std::int32_t> progress;
    std::vector<std::string> questions;
    std::deque<bool> answers;
    std::vector<std::string> log;
    std::vector<std::string> statusTexts;
    std::string ispPanel;
    PanelColour ispColour = PanelColour::Grey;
    std::uint8_t reportedShownStep = 0;  // 0: report what was last shown

private:
    std::mutex m_;
    Clock* clock_;
    std::uint8_t shown_ = 0;
};

class FakeIsp : public IspStage {
public:
    void runIspStage() override {
        // Counted before the throw, so a failing stage still shows up as having been run.
        ++runs;
        if (fails) throw std::runtime_error("ISP tool vanished");
    }
    std::atomic<int> runs{0};
    bool fails = false;
};

// Answers the engine like a healthy module: application messages, boot
// commands under the key the request leaves behind, and every data line.
class FakeModule {
public:
    std::string versionDigits = "123150309";
    bool answersVersion = true;
    bool answersPresence = true;
    std::uint8_t bootStatus = 0x0F;
    bool answersBoot = true;
    bool garblesErase = false;  // answers the erase with bytes that are no acknowledgement
    bool acksLines = true;
    bool answersReset = true;
    bool answersEvents = true;
    // Wider than the 16-bit line keys so that -1 can equal none of them; with it no line is
    // treated as the last.
    std::int32_t lastLineKey = -1;  // the line acknowledged with 0x01

    int linesSeen = 0;
    int eventsRemovals = 0;

    // Replies to `request`; empty when the module stays silent.
    std::string replyTo(const std::string& request);
};

}  // namespace vurn::test
