/*
 * The port's receive handler gathers incoming bytes into one growing string, and received() copies
 * it out under the lock. Nothing is removed from it, so each call gives the whole conversation so
 * far.
 */
#include "listening_port.h"

#include "hexcodec.h"

namespace vurn {

ListeningPort::ListeningPort(const std::string& port, std::ostream* log) : comm_(gui_), log_(log) {
    comm_.setDeviceName(port);
    comm_.setBaudRate(cbr57600);
    comm_.setParity(paNone);
    comm_.setStopbits(sb1_0);
    comm_.setDatabits(da8);
    comm_.setOnRxCharSignal([this](CommPort& sender, std::int32_t count) {
        if (count <= 0) return;
        std::string bytes(static_cast<std::size_t>(count), '\0');
        // Read may give fewer bytes than announced, so the buffer is cut to that number before it
        // is logged or kept.
        const std::int32_t got = sender.Read(bytes.data(), count);
        if (got <= 0) return;
        bytes.resize(static_cast<std::size_t>(got));
        if (log_) *log_ << "RX:" << hexDump(bytes) << "\n";
        std::lock_guard<std::mutex> g(lock_);
        received_ += bytes;
    });
}

ListeningPort::~ListeningPort() {
    runOnGuiThread(gui_, [&] {
        comm_.Close();
        comm_.setOnRxCharSignal(nullptr);
    });
}

bool ListeningPort::open() {
    bool opened = false;
    // The result is captured by reference, so this relies on runOnGuiThread returning only after
    // the call has run.
    runOnGuiThread(gui_, [&] { opened = comm_.Open(); });
    return opened;
}

void ListeningPort::write(const std::string& bytes) {
    if (log_) runOnGuiThread(gui_, [&] { *log_ << "TX:" << hexDump(bytes) << "\n"; });
    comm_.Write(bytes.data(), static_cast<std::int32_t>(bytes.size()));
}

std::string ListeningPort::received() const {
    std::lock_guard<std::mutex> g(lock_);
    return received_;
}

}  // namespace vurn
