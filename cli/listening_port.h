#pragma once
// A port opened at the module's line settings that collects every byte the
// module sends: for the short conversations outside a run (--info, the
// station's watch between modules).
#include <mutex>
#include <ostream>
#include <string>

#include "async64.h"
#include "gui_token.h"

namespace vurn {

class ListeningPort {
public:
    // `log` (may be null) gets every byte sent and received as hex lines.
    explicit ListeningPort(const std::string& port, std::ostream* log = nullptr);
    ~ListeningPort();
    ListeningPort(const ListeningPort&) = delete;
    ListeningPort& operator=(const ListeningPort&) = delete;

    bool open();
    std::string lastOpenError() const { return comm_.lastOpenError(); }
    void write(const std::string& bytes);
    std::string received() const;

private:
    GuiToken gui_;
    TComm64 comm_;
    std::ostream* log_;
    mutable std::mutex lock_;
    std::string received_;
};

}  // namespace vurn
