#pragma once
// The platform layer under TComm64: everything that touches the operating
// system's serial driver goes through these two classes. port_posix.cpp
// implements them for Linux and other POSIX systems; a Windows build supplies
// its own file with the same interface.
#include <cstdint>
#include <memory>
#include <string>

namespace vurn::serialio {

enum class OpenFailure : std::uint8_t { None, Absent, InUse, PermissionDenied, NotSerial, Other };

struct OpenError {
    OpenFailure kind = OpenFailure::None;
    std::string message;  // for the user, names the port
};

// One line setting as the component's tables give it: baud rate in baud,
// parity 0-4 (none, odd, even, mark, space), stop bits 0-2 (1, 1.5, 2), data
// bits 4-8.
enum class LineField : std::uint8_t { BaudRate, Parity, StopBits, ByteSize };

// Error flags of ClearCommError, plus our own flag for a line that hung up.
constexpr std::int32_t CE_RXOVER = 0x0001;
constexpr std::int32_t CE_OVERRUN = 0x0002;
constexpr std::int32_t CE_RXPARITY = 0x0004;
constexpr std::int32_t CE_FRAME = 0x0008;
constexpr std::int32_t CE_BREAK = 0x0010;
constexpr std::int32_t CE_HANGUP = 0x8000;

struct PortStatus {
    std::int32_t errors = 0;       // CE_* flags raised since the last call
    std::int32_t inQueue = 0;      // bytes waiting to be read
    bool dsrHold = false;          // transmission held back waiting for DSR
};

// Modem line bits of GetCommModemStatus.
constexpr std::uint32_t MS_CTS_ON = 0x0010;
constexpr std::uint32_t MS_DSR_ON = 0x0020;
constexpr std::uint32_t MS_RING_ON = 0x0040;
constexpr std::uint32_t MS_RLSD_ON = 0x0080;

enum class WaitOutcome : std::uint8_t { Events, Stopped, TimedOut, Failed };

// Waits for the serial events of one port (the comm mask given at creation)
// on behalf of the event thread. Only one thread calls wait; stop may be called
// from any thread at any time, also before the first wait, and is never lost.
class EventWaiter {
public:
    virtual ~EventWaiter() = default;
    // Returns Events with the EV_* bits in `events`, Stopped once stop was
    // called or the port closed (checked before anything else), TimedOut after
    // `timeoutMs` without an event, Failed when the platform wait failed.
    virtual WaitOutcome wait(std::uint32_t timeoutMs, std::uint32_t& events) = 0;
    virtual void stop() = 0;
    // Sleeps until stop is called or `ms` pass; keeps a failing wait from spinning.
    virtual void pause(std::uint32_t ms) = 0;
    // The bytes waiting in the input queue as the last wait that reported
    // EV_RXCHAR counted them, so that their reader need not ask again; -1
    // when the wait did not count them.
    virtual std::int32_t countedInQueue() const { return -1; }
};

// An open serial port. Every member is safe to call from any thread, also
// after close, when transfers fail at once and the rest does nothing.
class SerialLink {
public:
    // Opens `name` for exclusive use and puts the line into raw mode (no echo,
    // no line editing, no CR/LF translation, no flow control). Null on failure,
    // with the reason in `error`.
    static std::shared_ptr<SerialLink> open(const std::string& name, OpenError& error);

    virtual ~SerialLink() = default;

    virtual void setQueueSizes(std::int32_t input, std::int32_t output) = 0;
    // A read ends when its count has arrived or when more than this many
    // milliseconds pass between two bytes.
    virtual void setReadInterval(std::uint32_t ms) = 0;
    // Replaces one line setting, leaving every other as the driver has it.
    // False when the driver refused it.
    virtual bool setLine(LineField field, std::uint32_t value) = 0;

    // Bytes read, or -1 when none came within `timeoutMs`, the line hung up,
    // the port failed or was closed meanwhile.
    virtual std::int32_t read(void* buffer, std::int32_t count, std::uint32_t timeoutMs) = 0;
    // `count` when all was written within `timeoutMs`, else -1.
    virtual std::int32_t write(const void* buffer, std::int32_t count, std::uint32_t timeoutMs) = 0;
    // Discards every byte waiting in the input queue.
    virtual void purgeInput() = 0;
    // ClearCommError: reports and clears the error state.
    virtual PortStatus clearErrors() = 0;
    // GetCommModemStatus; false when the driver has no modem lines.
    virtual bool modemStatus(std::uint32_t& status) = 0;

    virtual std::unique_ptr<EventWaiter> eventWaiter(std::uint32_t commMask) = 0;
    // How many bytes the reader of the received-characters event waits for
    // (at least 1). A waiter may hold the event until that many are in, as
    // long as they keep coming at the line's pace; 1 reports every arrival.
    virtual void setReceiveBurst(std::int32_t /*bytes*/) {}

    // Wakes every transfer and event wait on the port, waits until they have
    // returned, discards unread input, then releases the device. Later calls
    // do nothing.
    virtual void close() = 0;
    virtual bool isClosed() const = 0;
};

}  // namespace vurn::serialio
