/*
 * Keeps a port's state in memory: deliver queues incoming bytes and calls the receive handler,
 * which takes them back out through Read, while Write records outgoing data and passes it to
 * onWrite. One mutex guards the queue, the open flag, the recorded writes and the handlers. It is
 * not recursive, so handlers and hooks are copied under the lock and called after its release;
 * otherwise a handler calling Read would deadlock.
 */
#include "fake_port.h"

#include <algorithm>

namespace vurn::test {

bool FakePort::Open() {
    std::lock_guard<std::mutex> g(m_);
    ++opens;
    // A refused Open also leaves a port that was already open closed.
    open_ = openSucceeds;
    return open_;
}

void FakePort::Close() {
    std::lock_guard<std::mutex> g(m_);
    ++closes;
    open_ = false;
    if (closedLikeARealPort) pending_.clear();
}

bool FakePort::IsOpen() const {
    std::lock_guard<std::mutex> g(m_);
    return open_;
}

std::int32_t FakePort::Read(void* buffer, std::int32_t count) {
    std::lock_guard<std::mutex> g(m_);
    // Recorded before the checks, so a refused read shows its count too.
    lastReadRequest = count;
    if (readFails || count < 1 || (!open_ && closedLikeARealPort)) return -1;
    // Takes no more than is waiting: asking for 8 with 3 queued returns 3, and an empty queue
    // returns 0.
    const auto n = std::min<std::size_t>(static_cast<std::size_t>(count), pending_.size());
    std::copy_n(pending_.begin(), n, static_cast<char*>(buffer));
    pending_.erase(0, n);
    return static_cast<std::int32_t>(n);
}

std::int32_t FakePort::Write(const void* buffer, std::int32_t count) {
    if (count < 1) return -2;
    std::string data(static_cast<const char*>(buffer), static_cast<std::size_t>(count));
    std::function<void(const std::string&)> hook;
    {
        std::lock_guard<std::mutex> g(m_);
        if (!open_ && closedLikeARealPort) return -1;
        writes.push_back(data);
        hook = onWrite;
    }
    // Outside the lock: the hook may answer at once through deliver.
    if (hook) hook(data);
    return count;
}

std::string FakePort::DeviceName() const { return name_; }
void FakePort::setDeviceName(const std::string& name) { name_ = name; }
TBaudRate FakePort::BaudRate() const { return rate_; }
void FakePort::setBaudRate(TBaudRate rate) { rate_ = rate; }
TParity FakePort::Parity() const { return parity_; }
void FakePort::setParity(TParity parity) { parity_ = parity; }
TStopbits FakePort::Stopbits() const { return stop_; }
void FakePort::setStopbits(TStopbits stopbits) { stop_ = stopbits; }
TDatabits FakePort::Databits() const { return data_; }
void FakePort::setDatabits(TDatabits databits) { data_ = databits; }

void FakePort::setOnRxCharSignal(TC32RxCharEvent handler) {
    std::lock_guard<std::mutex> g(m_);
    rxHandler_ = std::move(handler);
}

void FakePort::setOnErrorSignal(TC32ErrorEvent handler) {
    std::lock_guard<std::mutex> g(m_);
    errorHandler_ = std::move(handler);
}

// Follows the current openSucceeds flag, not the outcome of an earlier Open.
std::string FakePort::lastOpenError() const { return openSucceeds ? "" : openError; }

serialio::OpenFailure FakePort::lastOpenFailure() const {
    return openSucceeds ? serialio::OpenFailure::None : openFailure;
}

void FakePort::deliver(const std::string& data) {
    TC32RxCharEvent handler;
    std::size_t waiting = 0;
    {
        std::lock_guard<std::mutex> g(m_);
        if (!open_ && closedLikeARealPort) return;
        pending_ += data;
        handler = rxHandler_;
        waiting = pending_.size();
    }
    // The handler runs unlocked: it reads from this port.
    while (handler && waiting > 0) {
        handler(*this, static_cast<std::int32_t>(waiting));
        std::lock_guard<std::mutex> g(m_);
        // Stops when the handler took nothing, which would otherwise repeat forever. With repeats
        // on, 10 bytes and a handler taking 4 at a time, the reports are 10, 6 and 2. The lock
        // ends with each pass, before the next call.
        if (!reportsWhileBytesWait || pending_.size() == waiting) break;
        waiting = pending_.size();
    }
}

void FakePort::raiseErrors(std::int32_t errors) {
    TC32ErrorEvent handler;
    {
        std::lock_guard<std::mutex> g(m_);
        handler = errorHandler_;
    }
    if (handler) handler(*this, errors);
}

std::vector<std::string> FakePort::writesCopy() const {
    // Copies under the lock, so a test can look while another thread is still writing.
    std::lock_guard<std::mutex> g(m_);
    return writes;
}

}  // namespace vurn::test
