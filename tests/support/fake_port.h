#pragma once
// A serial port in memory. What is written is kept in `writes` and handed to
// `onWrite`; what `deliver` hands over waits in the input queue and is
// announced through the receive event, as the port's event thread does.
#include <cstdint>
#include <functional>
#include <mutex>
#include <string>
#include <vector>

#include "comm_port.h"

namespace vurn::test {

class FakePort : public CommPort {
public:
    bool Open() override;
    void Close() override;
    bool IsOpen() const override;
    // -1 for a closed port (see closedLikeARealPort), a count below 1, or
    // when `readFails`; 0 when no byte waits.
    std::int32_t Read(void* buffer, std::int32_t count) override;
    // -2 for a count below 1, -1 for a closed port (see closedLikeARealPort).
    std::int32_t Write(const void* buffer, std::int32_t count) override;

    std::string DeviceName() const override;
    void setDeviceName(const std::string& name) override;
    TBaudRate BaudRate() const override;
    void setBaudRate(TBaudRate rate) override;
    TParity Parity() const override;
    void setParity(TParity parity) override;
    TStopbits Stopbits() const override;
    void setStopbits(TStopbits stopbits) override;
    TDatabits Databits() const override;
    void setDatabits(TDatabits databits) override;

    void setOnRxCharSignal(TC32RxCharEvent handler) override;
    void setOnErrorSignal(TC32ErrorEvent handler) override;
    std::string lastOpenError() const override;
    serialio::OpenFailure lastOpenFailure() const override;

    // Bytes arriving from the other end of the line, announced by the
    // receive event; lost when they reach a closed port (see
    // closedLikeARealPort).
    void deliver(const std::string& data);
    // An error event of the port (serialio::CE_* flags).
    void raiseErrors(std::int32_t errors);
    std::vector<std::string> writesCopy() const;

    // A real port refuses reads and writes while closed, loses the bytes that
    // reach it then and drops its input queue when it closes. Engine tests
    // that drive single steps on a port they never open turn this off.
    bool closedLikeARealPort = true;
    // The event thread reports again while bytes wait and the handler takes
    // some, as it does for a reader that empties the queue in buffer-sized
    // parts. Off: one report per delivery, so a test sees what one takes.
    bool reportsWhileBytesWait = false;
    bool openSucceeds = true;
    // What a refused Open reports.
    std::string openError = "refused by the test";
    serialio::OpenFailure openFailure = serialio::OpenFailure::Other;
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
    // Settings no code under test asks for, so a test sees that it set them.
    std::string name_ = "/dev/fake";
    TBaudRate rate_ = cbr9600;
    TParity parity_ = paOdd;
    TStopbits stop_ = sb1_5;
    TDatabits data_ = da7;
    TC32RxCharEvent rxHandler_;
    TC32ErrorEvent errorHandler_;
};

}  // namespace vurn::test
