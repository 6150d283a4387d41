/*
 * Opens a serial line, moves bytes through it under one shared time-out and turns its event masks
 * into handler calls. Open applies the stored settings, starts the event thread and publishes the
 * port; masks then arrive at HandleEvents on the GUI thread. Reads, writes and line settings hold
 * their own reference to the link, so a Close on another thread cannot free it under them. The
 * mutex is let go before waiting for the event thread or calling a handler, since handlers may
 * come back into these methods.
 */
#include "async64.h"

#include <algorithm>
#include <array>

#include "caught_failure.h"

namespace vurn {

std::atomic<std::int32_t> CommTimeout{kDefaultCommTimeout};

namespace {
// Indexed by TBaudRate, so the order must match the enumeration: cbr9600 is 5, and entry 5 is
// 9600.
constexpr std::array<std::uint32_t, 14> kBaudRates = {110,   300,   1200,   2400,   4800,   9600,   19200,
                                                      38400, 57600, 115200, 230400, 460800, 500000, 921600};
constexpr std::array<std::uint32_t, 9> kEventBits = {EV_BREAK, EV_CTS, EV_DSR,    EV_ERR,    EV_RING,
                                                     EV_RLSD,  EV_RXCHAR, EV_RXFLAG, EV_TXEMPTY};
}  // namespace

// at() throws on a value outside the table; within Open that ends as a failed open.
std::uint32_t baudRateValue(TBaudRate rate) { return kBaudRates.at(rate); }
std::uint32_t parityValue(TParity parity) { return parity; }
std::uint32_t stopbitsValue(TStopbits stopbits) { return stopbits; }
// The enumeration starts at four bits: da8 is 4, giving 8.
std::uint32_t databitsValue(TDatabits databits) { return 4u + databits; }
std::uint32_t eventMaskBit(TC32EventState member) { return kEventBits.at(member); }

std::uint32_t commMaskOf(TC32EventType events) {
    std::uint32_t mask = 0;
    for (int m = evBreak; m <= evTxEmpty; ++m) {
        const auto member = static_cast<TC32EventState>(m);
        if (events.contains(member)) mask |= eventMaskBit(member);
    }
    return mask;
}

// A different time-out has to be stored after the last component is built, as this resets it for
// ports already in use too.
TComm64::TComm64(GuiThread& gui) : gui_(gui) { CommTimeout.store(kDefaultCommTimeout); }

TComm64::~TComm64() { Close(); }

bool TComm64::Open() {
    failCount_.store(0);
    Close();
    // Declared outside the try so that the catch blocks can close a link opened before the
    // failure.
    std::shared_ptr<serialio::SerialLink> port;
    try {
        serialio::OpenError error;
        port = serialio::SerialLink::open(DeviceName(), error);
        {
            std::lock_guard lock(mutex_);
            openError_ = error;
        }
        if (!port) return false;
        port->setQueueSizes(readBufferSize_.load(), writeBufferSize_.load());
        port->setReadInterval(250);
        port->setReceiveBurst(rxCharBurst_.load());
        // Rejected settings are not reported: the line keeps what it had.
        port->setLine(serialio::LineField::BaudRate, baudRateValue(baudRate_.load()));
        port->setLine(serialio::LineField::Parity, parityValue(parity_.load()));
        port->setLine(serialio::LineField::StopBits, stopbitsValue(stopbits_.load()));
        port->setLine(serialio::LineField::ByteSize, databitsValue(databits_.load()));
        // The thread may hand over its first event at once, and the handler
        // reads through port_: both must be in place before it can run.
        std::lock_guard lock(mutex_);
        thread_ = TC32Thread::start(port, monitorEvents_.load(), gui_,
                                    [this](TC32Thread& sender, std::uint32_t mask) { HandleEvents(sender, mask); });
        port_ = std::move(port);
        return true;
    } catch (const std::exception& e) {
        failOpen(port, e.what());
    } catch (...) {
        failOpen(port, "unexpected failure");
    }
    return false;
}

// Must be called without mutex_ held; when Open's catch blocks run, unwinding has already released
// it. The port is null when opening itself threw.
void TComm64::failOpen(const std::shared_ptr<serialio::SerialLink>& port, const std::string& why) {
    if (port) port->close();
    std::lock_guard lock(mutex_);
    openError_ = {serialio::OpenFailure::Other, "Cannot open port " + deviceName_ + ": " + why};
}

void TComm64::Close() {
    std::shared_ptr<serialio::SerialLink> port;
    std::shared_ptr<TC32Thread> thread;
    {
        // Whoever takes the port closes it; a second Close meanwhile finds
        // nothing to do.
        std::lock_guard lock(mutex_);
        port.swap(port_);
        thread.swap(thread_);
    }
    if (!port) return;
    // Comes before the port closes, so that the thread's final purge still reaches an open line.
    // The lock is free by now: a handler still running may need it, and the join would never end.
    if (thread) thread->stopAndFinish();
    port->close();
}

bool TComm64::IsOpen() const { return currentPort() != nullptr; }

std::shared_ptr<serialio::SerialLink> TComm64::currentPort() const {
    std::lock_guard lock(mutex_);
    return port_;
}

static std::uint32_t transferTimeout() {
    const std::int32_t ms = CommTimeout.load();
    // Zero and negative values become 0; cast directly, -1 would turn into 4294967295 ms.
    return ms > 0 ? static_cast<std::uint32_t>(ms) : 0;
}

std::int32_t TComm64::Read(void* buffer, std::int32_t count) {
    if (count < 1) return -1;
    std::int32_t result = -1;
    if (auto port = currentPort()) result = port->read(buffer, count, transferTimeout());
    // Zero bytes count as a failure just as -1 does, and so does a closed port; a count below 1
    // has returned earlier, uncounted.
    countTransfer(result <= 0);
    return result;
}

std::int32_t TComm64::Write(const void* buffer, std::int32_t count) {
    if (count < 1) return -2;
    std::int32_t result = -1;
    if (auto port = currentPort()) result = port->write(buffer, count, transferTimeout());
    countTransfer(result <= 0);
    return result;
}

void TComm64::countTransfer(bool failed) {
    if (!failed) {
        failCount_.store(0);
        return;
    }
    // fetch_add returns the old value: on the fourth failure it gives 3, and 3 + 1 > 3 closes. The
    // count stays up until a transfer succeeds or Open clears it.
    if (failCount_.fetch_add(1) + 1 > 3) Close();
}

std::string TComm64::DeviceName() const {
    std::lock_guard lock(mutex_);
    return deviceName_;
}

void TComm64::setDeviceName(const std::string& name) {
    std::lock_guard lock(mutex_);
    deviceName_ = name;
}

// With the port closed nothing is sent; the setter has already stored the value and Open applies
// it.
void TComm64::applySetting(serialio::LineField field, std::uint32_t value) {
    if (auto port = currentPort()) port->setLine(field, value);
}

void TComm64::setRxCharBurst(std::int32_t bytes) {
    // Called on every delivery and every poll of a run: the port is only
    // looked up when the figure changes (Open hands the port the latest).
    if (rxCharBurst_.exchange(bytes) == bytes) return;
    if (auto port = currentPort()) port->setReceiveBurst(bytes);
}

void TComm64::setBaudRate(TBaudRate rate) {
    baudRate_.store(rate);
    applySetting(serialio::LineField::BaudRate, baudRateValue(rate));
}

void TComm64::setParity(TParity parity) {
    parity_.store(parity);
    applySetting(serialio::LineField::Parity, parityValue(parity));
}

void TComm64::setStopbits(TStopbits stopbits) {
    stopbits_.store(stopbits);
    applySetting(serialio::LineField::StopBits, stopbitsValue(stopbits));
}

void TComm64::setDatabits(TDatabits databits) {
    databits_.store(databits);
    applySetting(serialio::LineField::ByteSize, databitsValue(databits));
}

// The member pointer picks the handler to replace, so one body does the locking. A mask already
// being handled keeps the handlers it copied.
template <class F, class H>
void TComm64::setHandler(F Handlers::*field, H handler) {
    std::lock_guard lock(mutex_);
    handlers_.*field = std::move(handler);
}

void TComm64::setOnBreakSignal(TNotifyEvent h) { setHandler(&Handlers::onBreak, std::move(h)); }
void TComm64::setOnCTSSignal(TC32StateEvent h) { setHandler(&Handlers::onCts, std::move(h)); }
void TComm64::setOnDSRSignal(TC32StateEvent h) { setHandler(&Handlers::onDsr, std::move(h)); }
void TComm64::setOnErrorSignal(TC32ErrorEvent h) { setHandler(&Handlers::onError, std::move(h)); }
void TComm64::setOnRingSignal(TNotifyEvent h) { setHandler(&Handlers::onRing, std::move(h)); }
void TComm64::setOnRLSDSignal(TNotifyEvent h) { setHandler(&Handlers::onRlsd, std::move(h)); }
void TComm64::setOnRxCharSignal(TC32RxCharEvent h) { setHandler(&Handlers::onRxChar, std::move(h)); }
void TComm64::setOnRxFlagSignal(TNotifyEvent h) { setHandler(&Handlers::onRxFlag, std::move(h)); }
void TComm64::setOnTxEmptySignal(TNotifyEvent h) { setHandler(&Handlers::onTxEmpty, std::move(h)); }

std::string TComm64::lastOpenError() const {
    std::lock_guard lock(mutex_);
    return openError_.message;
}

serialio::OpenFailure TComm64::lastOpenFailure() const {
    std::lock_guard lock(mutex_);
    return openError_.kind;
}

std::uint32_t TComm64::activeCommMask() const {
    std::lock_guard lock(mutex_);
    return thread_ ? thread_->commMask() : 0;
}

// Runs while the event thread waits in its hand-over, so the sender's count stays put meanwhile.
void TComm64::HandleEvents(TC32Thread& sender, std::uint32_t mask) {
    // The port the event came from, even if Close has already let go of it.
    const auto& port = sender.port();
    // Received bytes the wait has already counted need no second count; the
    // error state and the DSR line are asked for only by the events that
    // report them.
    serialio::PortStatus status;
    status.inQueue = sender.eventInQueue();
    // clearErrors replaces the whole status, the count included: for mask 0x0081 counted at 12,
    // EV_ERR asks again and the fresh figure goes to onRxChar.
    if (port && ((mask & (EV_ERR | EV_DSR)) || ((mask & EV_RXCHAR) && status.inQueue < 0)))
        status = port->clearErrors();
    // Still -1 when nothing was counted and the port was not asked; handlers get 0 instead.
    status.inQueue = std::max(status.inQueue, 0);
    Handlers h;
    {
        std::lock_guard lock(mutex_);
        // Copied so that handlers run without the lock: one may call Close or replace a handler,
        // and both take mutex_.
        h = handlers_;
    }
    // A handler that throws ends this mask; the event thread never sees it.
    try {
        if ((mask & EV_RXCHAR) && h.onRxChar) h.onRxChar(*this, status.inQueue);
        if ((mask & EV_RXFLAG) && h.onRxFlag) h.onRxFlag(*this);
        if ((mask & EV_CTS) && h.onCts) {
            std::uint32_t modem = 0;
            // When the modem state cannot be read the handler is not called at all.
            if (port && port->modemStatus(modem)) h.onCts(*this, (modem & serialio::MS_CTS_ON) != 0);
        }
        if ((mask & EV_BREAK) && h.onBreak) h.onBreak(*this);
        if ((mask & EV_DSR) && h.onDsr) h.onDsr(*this, !status.dsrHold);
        if ((mask & EV_ERR) && h.onError) h.onError(*this, status.errors);
        if ((mask & EV_RING) && h.onRing) h.onRing(*this);
        if ((mask & EV_RLSD) && h.onRlsd) h.onRlsd(*this);
        if ((mask & EV_TXEMPTY) && h.onTxEmpty) h.onTxEmpty(*this);
    } catch (...) {
        reportCaughtFailure("a serial event handler failed");
    }
}

}  // namespace vurn
