/*
 * Moves bytes between a test and the code under test without hardware. Write records the bytes and
 * passes them to onWrite on the caller's thread; deliver queues bytes, then calls the receive
 * handler, which can fetch them with Read. Both directions work only between a successful Open and
 * a Close, and the line settings are stored without any effect on the traffic.
 */
#pragma once
// A serial port in memory. What is written goes to `onWrite`; what `deliver`
// hands over is announced through the receive event, as a real port does.
#include <cstring>
#include <functional>
#include <mutex>
#include <string>
#include <vector>

#include "comm_port.h"

namespace vurn::test {

class FakePort : public CommPort {
public:
    std::function<void(const std::string&)> onWrite;
    bool openSucceeds = true;
    int openCalls = 0;
    int closeCalls = 0;
    std::vector<std::string> written;

    bool Open() override {
        ++openCalls;
        // Neither Open nor Close empties pending_, so unread bytes survive a reopen.
        open_ = openSucceeds;
        return open_;
    }
    void Close() override {
        ++closeCalls;
        open_ = false;
    }
    bool IsOpen() const override { return open_; }

    std::int32_t Read(void* buffer, std::int32_t count) override {
        std::lock_guard lock(mutex_);
        // A closed port, an empty queue and a count below 1 all give -1; with 10 bytes waiting, a
        // count of 4 returns 4 and leaves 6.
        if (!open_ || count < 1 || pending_.empty()) return -1;
        const auto n = std::min<std::size_t>(static_cast<std::size_t>(count), pending_.size());
        std::memcpy(buffer, pending_.data(), n);
        pending_.erase(0, n);
        return static_cast<std::int32_t>(n);
    }
    std::int32_t Write(const void* buffer, std::int32_t count) override {
        if (count < 1) return -2;
        if (!open_) return -1;
        std::string bytes(static_cast<const char*>(buffer), static_cast<std::size_t>(count));
        written.push_back(bytes);
        // Called without mutex_ held, because the handler may answer through deliver, which locks
        // it.
        if (onWrite) onWrite(bytes);
        return count;
    }

    // Bytes arriving from the other end of the line.
    void deliver(const std::string& bytes) {
        std::int32_t waiting;
        {
            std::lock_guard lock(mutex_);
            if (!open_) return;
            pending_ += bytes;
            // The whole unread queue, not just the new bytes.
            waiting = static_cast<std::int32_t>(pending_.size());
        }
        // Outside the lock: a handler that calls Read would otherwise lock mutex_ twice on one
        // thread.
        if (rx_) rx_(*this, waiting);
    }

    std::string DeviceName() const override { return device_; }
    void setDeviceName(const std::string& name) override { device_ = name; }
    TBaudRate BaudRate() const override { return baud_; }
    void setBaudRate(TBaudRate rate) override { baud_ = rate; }
    TParity Parity() const override { return parity_; }
    void setParity(TParity parity) override { parity_ = parity; }
    TStopbits Stopbits() const override { return stop_; }
    void setStopbits(TStopbits stopbits) override { stop_ = stopbits; }
    TDatabits Databits() const override { return data_; }
    void setDatabits(TDatabits databits) override { data_ = databits; }
    void setOnRxCharSignal(TC32RxCharEvent handler) override { rx_ = std::move(handler); }
    std::string lastOpenError() const override { return open_ ? "" : "no such port"; }

private:
    std::mutex mutex_;
    std::string pending_;
    bool open_ = false;
    std::string device_ = "COM2";
    TBaudRate baud_ = cbr2400;
    TParity parity_ = paNone;
    TStopbits stop_ = sb1_0;
    TDatabits data_ = da8;
    TC32RxCharEvent rx_;
};

}  // namespace vurn::test
