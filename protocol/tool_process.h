#pragma once
// The platform layer of the ISP stage: a private place for the tool's copy,
// writing it, starting it without a shell and waiting for it. POSIX in
// process_posix.cpp; another platform brings its own implementation file.
#include <cstddef>
#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <vector>

namespace vurn {

// The parent for private directories when the caller names none: the
// system's temporary directory.
std::string defaultTempParent();

// Creates a new directory below `parent` that only this user can enter.
// Returns its path, or nullopt with the reason in `error`.
std::optional<std::string> makePrivateDirectory(const std::string& parent, std::string& error);

// Creates `path` (which must not exist yet), writes `size` bytes and marks it
// executable by its owner only. A file left half written is removed again.
bool writeNewExecutable(const std::string& path, const unsigned char* data, std::size_t size,
                        std::string& error);

bool fileExists(const std::string& path);

// The file that takes output and keeps none of it.
std::string discardedOutputPath();

// Both ignore failures: cleanup must never stop the caller.
void removeFile(const std::string& path);
void removeDirectory(const std::string& path);

// A started program. Destroying it while the program still runs stops it, so
// that no stray tool goes on holding the serial port.
class ChildProcess {
public:
    // Starts `program` with `arguments` (argv[1]...), no shell, no window, no
    // inherited descriptors beyond standard output and error, input from
    // nowhere. With `outputPath` its output and errors are appended to that
    // file instead of going where the caller's go. Returns null with the
    // reason in `error` when the system refuses.
    static std::unique_ptr<ChildProcess> start(const std::string& program,
                                               const std::vector<std::string>& arguments,
                                               std::string& error, const std::string& outputPath = "");
    ~ChildProcess();
    ChildProcess(const ChildProcess&) = delete;
    ChildProcess& operator=(const ChildProcess&) = delete;

    // Waits in real time up to `ms` for the program to end; true when it has.
    bool waitForExit(std::uint32_t ms);
    bool running();
    // The exit code once it has ended by itself; nullopt while it runs or when
    // it was ended by a signal.
    std::optional<int> exitCode();
    // Stops the program and everything it started, and waits for its end.
    void kill();

private:
    // The process id on POSIX, the process handle on Windows.
    explicit ChildProcess(std::intptr_t id) : id_(id) {}
    void poll(bool block);

    std::intptr_t id_;
    bool ended_ = false;
    int status_ = 0;
};

}  // namespace vurn
