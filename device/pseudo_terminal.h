#pragma once
// The master side of a pseudo-terminal pair, on which the simulator plays the
// module while a host opens the slave as if it were a serial port. Platform
// code lives in pseudo_terminal_posix.cpp.
#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

namespace vurn {

class PseudoTerminal {
public:
    virtual ~PseudoTerminal() = default;

    // A new pair with the slave in raw mode, or nullptr and a message.
    static std::unique_ptr<PseudoTerminal> create(std::string& error);

    virtual const std::string& slavePath() const = 0;
    // Waits up to `timeoutUs` microseconds until a host has written to any
    // of `lines` and sets `readable[k]` for each that has bytes to read
    // (the rest false). A line nobody holds is passed over for a moment
    // rather than reported again at once. Having no host is not an error;
    // false, with a message, only when waiting itself fails.
    static bool waitForHosts(const std::vector<PseudoTerminal*>& lines, std::int64_t timeoutUs,
                             std::vector<bool>& readable, std::string& error);
    // Appends what the host has written, without waiting. False, with a
    // message, only when the pair is broken.
    virtual bool readAvailable(std::string& out, std::string& error) = 0;
    // Writes what the line takes now and removes it from `bytes`; the rest
    // stays for a later call.
    virtual bool writeSome(std::string& bytes, std::string& error) = 0;
    // A host that marked the port exclusive and then closed it would leave the
    // mark behind and be refused its own next open; clear it once the host
    // has gone.
    virtual void clearStaleExclusive() = 0;
    // Bytes written to the line that the host has not read yet.
    virtual std::size_t unreadByHost() const = 0;
    // Hangs the line up: the host sees the device vanish.
    virtual void closeMaster() = 0;
};

}  // namespace vurn

namespace vurn {

// Points `link` at `target`. A symlink already there is replaced; anything
// else is left alone and refused, so no file is ever lost to a typo.
bool linkSlave(const std::string& link, const std::string& target, std::string& error);
// Removes `link` if it still points at `target`.
void unlinkSlave(const std::string& link, const std::string& target);

}  // namespace vurn
