#pragma once
// The platform layer of the ISP stage: a private place for the tool's copy,
// writing it, starting it without a shell and waiting for it. POSIX in
// process_posix.cpp; another platform brings its own implementation file.
#include <cstddef>
#include <cstdint>
#include <functional>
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

// `name` inside `directory`, written with the system's own separator, so
// that a path shown to the user reads as the system writes it.
std::string pathInDirectory(const std::string& directory, const std::string& name);

bool fileExists(const std::string& path);

// Both ignore failures: cleanup must never stop the caller.
void removeFile(const std::string& path);
void removeDirectory(const std::string& path);

// A started program. Destroying it while the program still runs stops it, so
// that no stray tool goes on holding the serial port.
//
// Its output and errors go into a pipe of its own that the waits read, never
// into the starter's: an output the starter inherited can be a pipe whose
// reader has left (`| head -1`), and a tool that dies writing to it would
// fail its stage for nothing.
class ChildProcess {
public:
    // One line the program wrote, without its line end.
    using LineSink = std::function<void(const std::string& line)>;

    // Starts `program` with `arguments` (argv[1]...), no shell, no window, no
    // inherited descriptors beyond its output pipe, input from nowhere.
    // Returns null with the reason in `error` when the system refuses.
    static std::unique_ptr<ChildProcess> start(const std::string& program,
                                               const std::vector<std::string>& arguments,
                                               std::string& error);
    ~ChildProcess();
    ChildProcess(const ChildProcess&) = delete;
    ChildProcess& operator=(const ChildProcess&) = delete;

    // Waits in real time up to `ms` for the program to end; true when it has.
    // Every line the program wrote meanwhile goes to `lines` (or nowhere);
    // once it has ended, a last unfinished line too.
    bool waitForExit(std::uint32_t ms, const LineSink& lines = {});
    bool running();
    // The exit code once it has ended by itself; nullopt while it runs or when
    // it was ended by a signal.
    std::optional<int> exitCode();
    // Stops the program and everything it started, and waits for its end.
    void kill();

private:
    // The process id on POSIX, the process handle on Windows; the read end
    // of the output pipe (a descriptor, or a handle).
    ChildProcess(std::intptr_t id, std::intptr_t output) : id_(id), output_(output) {}
    void poll(bool block);
    // Reads what the pipe holds now, without waiting; false once it is at
    // its end (every writer gone).
    bool readOutput(const LineSink& lines);
    void closeOutput();
    void takeOutput(const char* bytes, std::size_t size, const LineSink& lines);
    void flushOutput(const LineSink& lines);

    std::intptr_t id_;
    std::intptr_t output_;
    bool outputOpen_ = true;
    std::string partialLine_;
    bool ended_ = false;
    int status_ = 0;
};

}  // namespace vurn
