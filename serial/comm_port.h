#pragma once
// What the protocol engine needs of a serial port. TComm64 is the real one; the
// engine's tests and the fault simulation use their own.
#include <cstdint>
#include <functional>
#include <string>

#include "serial_link.h"

namespace vurn {

enum TBaudRate : std::uint8_t {
    cbr110, cbr300, cbr1200, cbr2400, cbr4800, cbr9600, cbr19200,
    cbr38400, cbr57600, cbr115200, cbr230400, cbr460800, cbr500000, cbr921600
};
enum TParity : std::uint8_t { paNone, paOdd, paEven, paMark, paSpace };
enum TStopbits : std::uint8_t { sb1_0, sb1_5, sb2_0 };
enum TDatabits : std::uint8_t { da4, da5, da6, da7, da8 };

class CommPort;
// Called with the port and the number of bytes waiting in its input queue.
using TC32RxCharEvent = std::function<void(CommPort& sender, std::int32_t count)>;
// Called with the port and the error flags (serialio::CE_*) of an error event.
using TC32ErrorEvent = std::function<void(CommPort& sender, std::int32_t errors)>;

class CommPort {
public:
    virtual ~CommPort() = default;

    virtual bool Open() = 0;
    virtual void Close() = 0;
    virtual bool IsOpen() const = 0;
    // Bytes read, or -1.
    virtual std::int32_t Read(void* buffer, std::int32_t count) = 0;
    // Bytes written, -1 on failure, -2 for a count below 1.
    virtual std::int32_t Write(const void* buffer, std::int32_t count) = 0;

    virtual std::string DeviceName() const = 0;
    virtual void setDeviceName(const std::string& name) = 0;
    virtual TBaudRate BaudRate() const = 0;
    virtual void setBaudRate(TBaudRate rate) = 0;
    virtual TParity Parity() const = 0;
    virtual void setParity(TParity parity) = 0;
    virtual TStopbits Stopbits() const = 0;
    virtual void setStopbits(TStopbits stopbits) = 0;
    virtual TDatabits Databits() const = 0;
    virtual void setDatabits(TDatabits databits) = 0;

    virtual void setOnRxCharSignal(TC32RxCharEvent handler) = 0;
    // How many more bytes the reader waits for before it can act. A port may
    // then gather them into one received-characters event rather than one per
    // arrival; it never holds bytes back for long once the line goes quiet.
    virtual void setRxCharBurst(std::int32_t /*bytes*/) {}
    // A port that cannot report line errors (a test line) keeps the default.
    virtual void setOnErrorSignal(TC32ErrorEvent /*handler*/) {}

    // Why the last Open failed, in words for the user ("" after a success).
    virtual std::string lastOpenError() const = 0;
    // The kind of that failure; Other when only the words are known.
    virtual serialio::OpenFailure lastOpenFailure() const {
        return lastOpenError().empty() ? serialio::OpenFailure::None : serialio::OpenFailure::Other;
    }
};

}  // namespace vurn
