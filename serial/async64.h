#pragma once
// TComm64, the serial port component, and TC32Thread, the thread that waits
// for its serial events and hands them to the GUI thread.
#include "comm_events.h"
#include "comm_port.h"
#include "gui_thread.h"
#include "hand_over.h"
#include "serial_link.h"

#include <atomic>
#include <cstdint>
#include <functional>
#include <memory>
#include <mutex>
#include <string>
#include <thread>

namespace vurn {

enum TC32EventState : std::uint8_t { evBreak, evCTS, evDSR, evError, evRing, evRlsd, evRxChar, evRxFlag, evTxEmpty };

// A set of TC32EventState members.
class TC32EventType {
public:
    constexpr TC32EventType() = default;
    constexpr TC32EventType(std::initializer_list<TC32EventState> members) {
        for (auto m : members) bits_ |= bit(m);
    }
    static constexpr TC32EventType all() {
        return {evBreak, evCTS, evDSR, evError, evRing, evRlsd, evRxChar, evRxFlag, evTxEmpty};
    }
    constexpr bool contains(TC32EventState m) const { return (bits_ & bit(m)) != 0; }
    constexpr bool empty() const { return bits_ == 0; }
    constexpr bool operator==(const TC32EventType&) const = default;

private:
    static constexpr std::uint16_t bit(TC32EventState m) { return static_cast<std::uint16_t>(1u << m); }
    std::uint16_t bits_ = 0;
};

// The tables from the enumerations to the platform's values.
std::uint32_t baudRateValue(TBaudRate rate);
std::uint32_t parityValue(TParity parity);
std::uint32_t stopbitsValue(TStopbits stopbits);
std::uint32_t databitsValue(TDatabits databits);
std::uint32_t eventMaskBit(TC32EventState member);
std::uint32_t commMaskOf(TC32EventType events);

// The one time-out, in milliseconds, of every serial read, write and event
// wait, shared by all ports. Every construction of a TComm64 sets it to 40000.
extern std::atomic<std::int32_t> CommTimeout;
constexpr std::int32_t kDefaultCommTimeout = 40000;

using TNotifyEvent = std::function<void(CommPort& sender)>;
using TC32StateEvent = std::function<void(CommPort& sender, bool state)>;

// Waits for the serial events of one open port and hands each event mask to
// the GUI thread, waiting there until it has been processed.
class TC32Thread : public std::enable_shared_from_this<TC32Thread> {
public:
    using TEvents = std::function<void(TC32Thread& sender, std::uint32_t mask)>;

    // Sets the comm mask and starts the run. `onEvents` is given here so that
    // it is in place before the first hand-over, whatever thread creates us.
    static std::shared_ptr<TC32Thread> start(std::shared_ptr<serialio::SerialLink> port, TC32EventType events,
                                             GuiThread& gui, TEvents onEvents);
    ~TC32Thread();
    TC32Thread(const TC32Thread&) = delete;
    TC32Thread& operator=(const TC32Thread&) = delete;

    void Stop();
    void Terminate();
    bool Terminated() const { return terminated_.load(); }
    std::uint32_t commMask() const { return commMask_; }
    // The input queue's byte count as the wait of the event being handed
    // over counted it; -1 when it did not.
    std::int32_t eventInQueue() const { return eventInQueue_; }
    const std::shared_ptr<serialio::SerialLink>& port() const { return port_; }

    // Stops the run and waits until it has ended, including its final purge,
    // and withdraws a hand-over that has not begun. Called from inside this
    // thread's own hand-over it cannot wait: the run then ends by itself as
    // soon as the hand-over returns, and releases itself.
    void stopAndFinish();

private:
    TC32Thread(std::shared_ptr<serialio::SerialLink> port, TC32EventType events, GuiThread& gui, TEvents onEvents);
    void Execute();
    void DoEvents();

    std::shared_ptr<serialio::SerialLink> port_;
    std::uint32_t eventMask_ = 0;  // written by the wait, read by the hand-over
    std::int32_t eventInQueue_ = -1;  // likewise
    TEvents OnEvents;
    std::unique_ptr<serialio::EventWaiter> waiter_;  // holds the stop event
    std::uint32_t commMask_ = 0;
    HandOver handOver_;
    std::atomic<bool> terminated_{false};
    std::thread thread_;
};

class TComm64 : public CommPort {
public:
    // `gui` runs the event properties and must outlive the component.
    explicit TComm64(GuiThread& gui);
    ~TComm64() override;
    TComm64(const TComm64&) = delete;
    TComm64& operator=(const TComm64&) = delete;

    bool Open() override;
    void Close() override;
    bool IsOpen() const override;
    std::int32_t Read(void* buffer, std::int32_t count) override;
    std::int32_t Write(const void* buffer, std::int32_t count) override;

    std::string DeviceName() const override;
    void setDeviceName(const std::string& name) override;
    TBaudRate BaudRate() const override { return baudRate_.load(); }
    void setBaudRate(TBaudRate rate) override;
    TParity Parity() const override { return parity_.load(); }
    void setParity(TParity parity) override;
    TStopbits Stopbits() const override { return stopbits_.load(); }
    void setStopbits(TStopbits stopbits) override;
    TDatabits Databits() const override { return databits_.load(); }
    void setDatabits(TDatabits databits) override;
    TC32EventType MonitorEvents() const { return monitorEvents_.load(); }
    void setMonitorEvents(TC32EventType events) { monitorEvents_.store(events); }
    std::int32_t ReadBufferSize() const { return readBufferSize_.load(); }
    void setReadBufferSize(std::int32_t size) { readBufferSize_.store(size); }
    std::int32_t WriteBufferSize() const { return writeBufferSize_.load(); }
    void setWriteBufferSize(std::int32_t size) { writeBufferSize_.store(size); }

    // Consecutive failed reads and writes; the fourth closes the port.
    std::int32_t FailCount() const { return failCount_.load(); }

    void setOnBreakSignal(TNotifyEvent handler);
    void setOnCTSSignal(TC32StateEvent handler);
    void setOnDSRSignal(TC32StateEvent handler);
    void setOnErrorSignal(TC32ErrorEvent handler) override;
    void setOnRingSignal(TNotifyEvent handler);
    void setOnRLSDSignal(TNotifyEvent handler);
    void setOnRxCharSignal(TC32RxCharEvent handler) override;
    void setRxCharBurst(std::int32_t bytes) override;
    void setOnRxFlagSignal(TNotifyEvent handler);
    void setOnTxEmptySignal(TNotifyEvent handler);

    std::string lastOpenError() const override;
    serialio::OpenFailure lastOpenFailure() const override;

    // The comm mask the running event thread watches; 0 when closed.
    std::uint32_t activeCommMask() const;

private:
    struct Handlers {
        TNotifyEvent onBreak, onRing, onRlsd, onRxFlag, onTxEmpty;
        TC32StateEvent onCts, onDsr;
        TC32ErrorEvent onError;
        TC32RxCharEvent onRxChar;
    };

    void HandleEvents(TC32Thread& sender, std::uint32_t mask);
    void failOpen(const std::shared_ptr<serialio::SerialLink>& port, const std::string& why);
    void applySetting(serialio::LineField field, std::uint32_t value);
    std::shared_ptr<serialio::SerialLink> currentPort() const;
    // Counts the result of one transfer; the fourth failure in a row closes.
    void countTransfer(bool failed);
    template <class F, class H>
    void setHandler(F Handlers::*field, H handler);

    GuiThread& gui_;
    mutable std::mutex mutex_;  // guards the fields below up to handlers_, never held while waiting
    std::shared_ptr<serialio::SerialLink> port_;
    std::shared_ptr<TC32Thread> thread_;
    std::string deviceName_ = "COM2";
    serialio::OpenError openError_;
    Handlers handlers_;

    std::atomic<TBaudRate> baudRate_{cbr2400};
    std::atomic<TParity> parity_{paNone};
    std::atomic<TStopbits> stopbits_{sb1_0};
    std::atomic<TDatabits> databits_{da8};
    std::atomic<TC32EventType> monitorEvents_{TC32EventType::all()};
    std::atomic<std::int32_t> readBufferSize_{1024};
    std::atomic<std::int32_t> writeBufferSize_{1024};
    std::atomic<std::int32_t> rxCharBurst_{1};
    std::atomic<std::int32_t> failCount_{0};
};

}  // namespace vurn
