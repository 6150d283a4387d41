// The serial platform layer on Windows: overlapped transfers and event waits,
// each also watching a cancel event so that closing the port interrupts them
// at once.
#include "serial_link.h"
#include "use_gate.h"

#include "comm_events.h"
#include "win32_error_text.h"

#include <condition_variable>
#include <mutex>

#include <windows.h>

namespace vurn::serialio {
namespace {

OpenError openErrorFor(DWORD code, const std::string& name) {
    switch (code) {
        case ERROR_FILE_NOT_FOUND:
        case ERROR_PATH_NOT_FOUND:
        case ERROR_INVALID_NAME:
        case ERROR_BAD_NETPATH:
            return {OpenFailure::Absent, "Port " + name + " does not exist"};
        case ERROR_ACCESS_DENIED:
        case ERROR_SHARING_VIOLATION:
        case ERROR_BUSY:
            // A COM port already open elsewhere answers "access denied".
            return {OpenFailure::InUse, "Port " + name + " is in use by another program"};
        case ERROR_INVALID_FUNCTION:
        case ERROR_NOT_SUPPORTED:
            return {OpenFailure::NotSerial, name + " is not a serial port"};
        default:
            return {OpenFailure::Other, "Cannot open port " + name + ": " + win32ErrorText(code)};
    }
}

// An overlapped request on the heap: when the platform cannot be made to end
// an operation, the record it may still write into is kept for good rather
// than freed under it.
struct Request {
    OVERLAPPED overlapped{};
    DWORD eventMask = 0;
    Request() { overlapped.hEvent = ::CreateEventA(nullptr, TRUE, FALSE, nullptr); }
    ~Request() {
        if (overlapped.hEvent) ::CloseHandle(overlapped.hEvent);
    }
    Request(const Request&) = delete;
    Request& operator=(const Request&) = delete;
};

// How long to wait for a cancelled operation to report that it ended.
constexpr DWORD kCancelGraceMs = 2000;

// Ends `request`'s operation, which was started on `handle` and has not been
// seen to complete, and waits until the platform no longer owns it. Returns
// the bytes it transferred before it ended; false when it would not end.
bool finishCancelled(HANDLE handle, Request& request, DWORD& transferred) {
    ::CancelIoEx(handle, &request.overlapped);
    if (::WaitForSingleObject(request.overlapped.hEvent, kCancelGraceMs) != WAIT_OBJECT_0) return false;
    transferred = 0;
    ::GetOverlappedResult(handle, &request.overlapped, &transferred, FALSE);
    return true;
}

class Win32Link;

class Win32EventWaiter : public EventWaiter {
public:
    Win32EventWaiter(std::shared_ptr<Win32Link> link, std::uint32_t mask);
    ~Win32EventWaiter() override;
    WaitOutcome wait(std::uint32_t timeoutMs, std::uint32_t& events) override;
    void stop() override { ::SetEvent(stop_); }
    void pause(std::uint32_t ms) override { ::WaitForSingleObject(stop_, ms); }

private:
    void endPendingWait();

    std::shared_ptr<Win32Link> link_;
    HANDLE stop_;
    Request* request_;
    bool pending_ = false;
};

class Win32Link : public SerialLink, public std::enable_shared_from_this<Win32Link> {
public:
    explicit Win32Link(HANDLE handle) : handle_(handle), cancel_(::CreateEventA(nullptr, TRUE, FALSE, nullptr)) {}
    ~Win32Link() override {
        close();
        if (cancel_) ::CloseHandle(cancel_);
    }

    // A call's hold on the handle; see UseGate.
    struct Use : UseGate::Use {
        explicit Use(Win32Link& link) : UseGate::Use(link.gate_) {}
    };

    void setQueueSizes(std::int32_t input, std::int32_t output) override {
        Use use(*this);
        if (use) ::SetupComm(handle_, static_cast<DWORD>(input), static_cast<DWORD>(output));
    }

    void setReadInterval(std::uint32_t ms) override {
        Use use(*this);
        if (!use) return;
        // No total time-out at the port: the transfer's own wait bounds it,
        // and a read that gets no byte at all does not end by itself.
        COMMTIMEOUTS timeouts{};
        ::GetCommTimeouts(handle_, &timeouts);
        timeouts.ReadIntervalTimeout = ms;
        timeouts.ReadTotalTimeoutMultiplier = 0;
        timeouts.ReadTotalTimeoutConstant = 0;
        timeouts.WriteTotalTimeoutMultiplier = 0;
        timeouts.WriteTotalTimeoutConstant = 0;
        ::SetCommTimeouts(handle_, &timeouts);
    }

    bool setLine(LineField field, std::uint32_t value) override {
        Use use(*this);
        if (!use) return false;
        DCB dcb{};
        dcb.DCBlength = sizeof dcb;
        if (!::GetCommState(handle_, &dcb)) return false;
        switch (field) {
            case LineField::BaudRate: dcb.BaudRate = value; break;
            case LineField::Parity: dcb.Parity = static_cast<BYTE>(value); break;
            case LineField::StopBits: dcb.StopBits = static_cast<BYTE>(value); break;
            case LineField::ByteSize: dcb.ByteSize = static_cast<BYTE>(value); break;
        }
        return ::SetCommState(handle_, &dcb) != 0;
    }

    std::int32_t read(void* buffer, std::int32_t count, std::uint32_t timeoutMs) override {
        return transfer(buffer, count, timeoutMs, false);
    }

    std::int32_t write(const void* buffer, std::int32_t count, std::uint32_t timeoutMs) override {
        const std::int32_t result = transfer(const_cast<void*>(buffer), count, timeoutMs, true);
        return result == count ? count : -1;
    }

    void purgeInput() override {
        Use use(*this);
        if (use) ::PurgeComm(handle_, PURGE_RXABORT | PURGE_RXCLEAR);
    }

    PortStatus clearErrors() override {
        PortStatus status;
        Use use(*this);
        if (!use) return status;
        DWORD errors = 0;
        COMSTAT comstat{};
        if (!::ClearCommError(handle_, &errors, &comstat)) return status;
        status.errors = static_cast<std::int32_t>(errors);
        status.inQueue = static_cast<std::int32_t>(comstat.cbInQue);
        status.dsrHold = comstat.fDsrHold != 0;
        return status;
    }

    bool modemStatus(std::uint32_t& status) override {
        Use use(*this);
        if (!use) return false;
        DWORD lines = 0;
        if (!::GetCommModemStatus(handle_, &lines)) return false;
        status = lines;
        return true;
    }

    std::unique_ptr<EventWaiter> eventWaiter(std::uint32_t commMask) override {
        return std::make_unique<Win32EventWaiter>(shared_from_this(), commMask);
    }

    void close() override {
        if (!gate_.close([this] { ::SetEvent(cancel_); })) return;
        ::PurgeComm(handle_, PURGE_RXABORT | PURGE_RXCLEAR | PURGE_TXABORT | PURGE_TXCLEAR);
        ::CloseHandle(handle_);
    }

    bool isClosed() const override {
        return gate_.closed();
    }

private:
    friend class Win32EventWaiter;

    // One overlapped ReadFile or WriteFile, waited for up to `timeoutMs` or
    // until the port closes. A request that did not complete is cancelled and
    // awaited, so nothing lands in the caller's buffer after we return.
    std::int32_t transfer(void* buffer, std::int32_t count, std::uint32_t timeoutMs, bool writing) {
        Use use(*this);
        if (!use || count < 1) return -1;
        auto* request = new Request;
        if (!request->overlapped.hEvent) {
            delete request;
            return -1;
        }
        DWORD transferred = 0;
        const BOOL done = writing ? ::WriteFile(handle_, buffer, static_cast<DWORD>(count), nullptr, &request->overlapped)
                                  : ::ReadFile(handle_, buffer, static_cast<DWORD>(count), nullptr, &request->overlapped);
        if (!done && ::GetLastError() != ERROR_IO_PENDING) {
            delete request;
            return -1;
        }
        const HANDLE waits[2] = {request->overlapped.hEvent, cancel_};
        const DWORD woke = done ? WAIT_OBJECT_0 : ::WaitForMultipleObjects(2, waits, FALSE, timeoutMs);
        bool ok = false;
        if (woke == WAIT_OBJECT_0) {
            ok = ::GetOverlappedResult(handle_, &request->overlapped, &transferred, FALSE) != 0;
        } else if (!finishCancelled(handle_, *request, transferred)) {
            return -1;  // the request stays with the platform, see Request
        } else {
            // Bytes taken from the driver before the cancel are handed out:
            // dropping them would lose them for good.
            ok = transferred > 0;
        }
        delete request;
        return ok && transferred > 0 ? static_cast<std::int32_t>(transferred) : -1;
    }

    const HANDLE handle_;
    const HANDLE cancel_;
    UseGate gate_;
};

Win32EventWaiter::Win32EventWaiter(std::shared_ptr<Win32Link> link, std::uint32_t mask)
    : link_(std::move(link)), stop_(::CreateEventA(nullptr, TRUE, FALSE, nullptr)), request_(new Request) {
    Win32Link::Use use(*link_);
    if (use) ::SetCommMask(link_->handle_, mask);
}

Win32EventWaiter::~Win32EventWaiter() {
    {
        Win32Link::Use use(*link_);
        if (use) endPendingWait();
    }
    // A wait still pending when the handle closed is ended by the close, but
    // the system reports that into the record: it is freed only after that.
    if (pending_ && request_ && ::WaitForSingleObject(request_->overlapped.hEvent, kCancelGraceMs) != WAIT_OBJECT_0)
        request_ = nullptr;
    delete request_;
    if (stop_) ::CloseHandle(stop_);
}

// CancelIoEx cannot end a pending WaitCommEvent everywhere (wine ignores
// it), while a new comm mask ends it on every system.
void Win32EventWaiter::endPendingWait() {
    if (!pending_) return;
    ::SetCommMask(link_->handle_, 0);
    ::CancelIoEx(link_->handle_, &request_->overlapped);
    if (::WaitForSingleObject(request_->overlapped.hEvent, kCancelGraceMs) != WAIT_OBJECT_0) request_ = nullptr;
    pending_ = false;
}

WaitOutcome Win32EventWaiter::wait(std::uint32_t timeoutMs, std::uint32_t& events) {
    events = 0;
    if (!request_) return WaitOutcome::Stopped;
    Win32Link::Use use(*link_);
    if (!use) return WaitOutcome::Stopped;
    // A wait left outstanding by a time-out must end before the port can close.
    if (::WaitForSingleObject(stop_, 0) == WAIT_OBJECT_0) {
        endPendingWait();
        return WaitOutcome::Stopped;
    }
    const HANDLE handle = link_->handle_;
    const DWORD start = ::GetTickCount();
    for (;;) {
        if (!pending_) {
            request_->eventMask = 0;
            ::ResetEvent(request_->overlapped.hEvent);
            if (::WaitCommEvent(handle, &request_->eventMask, &request_->overlapped)) {
                events = request_->eventMask;
                if (events != 0) return WaitOutcome::Events;
                continue;
            }
            if (::GetLastError() != ERROR_IO_PENDING) return WaitOutcome::Failed;
            pending_ = true;
        }
        // The stop event comes first, so it wins when both are signalled.
        const HANDLE waits[3] = {stop_, link_->cancel_, request_->overlapped.hEvent};
        const DWORD spent = ::GetTickCount() - start;
        const DWORD left = spent >= timeoutMs ? 0 : timeoutMs - spent;
        const DWORD woke = ::WaitForMultipleObjects(3, waits, FALSE, left);
        if (woke == WAIT_OBJECT_0 || woke == WAIT_OBJECT_0 + 1) {
            endPendingWait();
            return WaitOutcome::Stopped;
        }
        // Still pending after a time-out: the next call keeps waiting on it,
        // so no second wait is ever started beside it.
        if (woke == WAIT_TIMEOUT) return WaitOutcome::TimedOut;
        if (woke != WAIT_OBJECT_0 + 2) return WaitOutcome::Failed;
        pending_ = false;
        DWORD unused = 0;
        if (!::GetOverlappedResult(handle, &request_->overlapped, &unused, FALSE)) return WaitOutcome::Failed;
        events = request_->eventMask;
        // Some drivers end a wait with no event when the mask is set anew.
        if (events != 0) return WaitOutcome::Events;
    }
}

HANDLE openDevice(const std::string& name) {
    return ::CreateFileA(name.c_str(), GENERIC_READ | GENERIC_WRITE, 0, nullptr, OPEN_EXISTING,
                         FILE_FLAG_WRITE_THROUGH | FILE_FLAG_OVERLAPPED, nullptr);
}

// Raw bytes in both directions: no flow control, no character that the
// driver acts on, errors that do not stop the port.
void makeRaw(DCB& dcb) {
    dcb.fBinary = TRUE;
    dcb.fOutxCtsFlow = FALSE;
    dcb.fOutxDsrFlow = FALSE;
    dcb.fDtrControl = DTR_CONTROL_ENABLE;
    dcb.fDsrSensitivity = FALSE;
    dcb.fTXContinueOnXoff = TRUE;
    dcb.fOutX = FALSE;
    dcb.fInX = FALSE;
    dcb.fErrorChar = FALSE;
    dcb.fNull = FALSE;
    dcb.fRtsControl = RTS_CONTROL_ENABLE;
    dcb.fAbortOnError = FALSE;
}

}  // namespace

std::shared_ptr<SerialLink> SerialLink::open(const std::string& name, OpenError& error) {
    error = {};
    HANDLE handle = openDevice(name);
    DWORD code = handle == INVALID_HANDLE_VALUE ? ::GetLastError() : 0;
    // Ports numbered 10 and above are reached only through the device
    // namespace.
    if (handle == INVALID_HANDLE_VALUE && name.rfind("\\\\.\\", 0) != 0) {
        handle = openDevice("\\\\.\\" + name);
        if (handle == INVALID_HANDLE_VALUE && ::GetLastError() != ERROR_FILE_NOT_FOUND) code = ::GetLastError();
    }
    if (handle == INVALID_HANDLE_VALUE || handle == nullptr) {
        error = openErrorFor(code, name);
        return nullptr;
    }
    DCB dcb{};
    dcb.DCBlength = sizeof dcb;
    if (!::GetCommState(handle, &dcb)) {
        ::CloseHandle(handle);
        error = openErrorFor(ERROR_NOT_SUPPORTED, name);
        return nullptr;
    }
    makeRaw(dcb);
    ::SetCommState(handle, &dcb);
    return std::make_shared<Win32Link>(handle);
}

}  // namespace vurn::serialio
