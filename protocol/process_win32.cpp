#include "tool_process.h"

#include <random>
#include <vector>

#include <windows.h>
#include <sddl.h>

#include "win32_error_text.h"

namespace vurn {
namespace {

std::string reason(const std::string& what, DWORD code) { return what + ": " + win32ErrorText(code); }

std::string withBackslashes(std::string path) {
    for (char& c : path)
        if (c == '/') c = '\\';
    return path;
}

// The 8.3 form keeps blanks out of the command line; where the volume has no
// short names the long form stays.
std::string shortPathOf(const std::string& path) {
    char buffer[MAX_PATH];
    const DWORD length = ::GetShortPathNameA(path.c_str(), buffer, MAX_PATH);
    if (length == 0 || length >= MAX_PATH) return path;
    return std::string(buffer, length);
}

// One argument as the C run-time of the started program splits it again:
// quoted only when it holds a blank or a quote.
std::string quoted(const std::string& argument) {
    if (!argument.empty() && argument.find_first_of(" \t\"") == std::string::npos) return argument;
    std::string out = "\"";
    std::size_t backslashes = 0;
    for (char c : argument) {
        if (c == '\\') {
            ++backslashes;
            continue;
        }
        out.append(c == '"' ? backslashes * 2 + 1 : backslashes, '\\');
        backslashes = 0;
        out.push_back(c);
    }
    out.append(backslashes * 2, '\\');
    out.push_back('"');
    return out;
}

// A DACL that lets in the current user alone; null when the system will not
// say who that is (the temporary directory is the user's own anyway).
PSECURITY_DESCRIPTOR ownerOnlyDescriptor() {
    HANDLE token = nullptr;
    if (!::OpenProcessToken(::GetCurrentProcess(), TOKEN_QUERY, &token)) return nullptr;
    alignas(TOKEN_USER) unsigned char buffer[256];
    DWORD size = 0;
    const bool known = ::GetTokenInformation(token, TokenUser, buffer, sizeof buffer, &size) != 0;
    ::CloseHandle(token);
    if (!known) return nullptr;
    char* sid = nullptr;
    if (!::ConvertSidToStringSidA(reinterpret_cast<TOKEN_USER*>(buffer)->User.Sid, &sid)) return nullptr;
    const std::string sddl = std::string("D:P(A;OICI;FA;;;") + sid + ")";
    ::LocalFree(sid);
    PSECURITY_DESCRIPTOR descriptor = nullptr;
    if (!::ConvertStringSecurityDescriptorToSecurityDescriptorA(sddl.c_str(), SDDL_REVISION_1, &descriptor, nullptr))
        return nullptr;
    return descriptor;
}

}  // namespace

std::string defaultTempParent() {
    char buffer[MAX_PATH + 1];
    const DWORD length = ::GetTempPathA(sizeof buffer, buffer);
    if (length == 0 || length > MAX_PATH) return ".";
    std::string path(buffer, length);
    if (path.size() > 3 && (path.back() == '\\' || path.back() == '/')) path.pop_back();
    return path;
}

std::optional<std::string> makePrivateDirectory(const std::string& parent, std::string& error) {
    std::random_device random;
    PSECURITY_DESCRIPTOR descriptor = ownerOnlyDescriptor();
    SECURITY_ATTRIBUTES attributes{sizeof attributes, descriptor, FALSE};
    static const char kDigits[] = "0123456789abcdef";
    DWORD code = ERROR_ALREADY_EXISTS;
    std::optional<std::string> made;
    // A name that exists already (prepared by someone else, or a leftover) is
    // never reused: CreateDirectory fails on it and another name is drawn.
    for (int attempt = 0; attempt < 100 && code == ERROR_ALREADY_EXISTS; ++attempt) {
        std::string path = withBackslashes(parent) + "\\flashvurn480-";
        for (int i = 0; i < 12; ++i) path.push_back(kDigits[random() % 16]);
        if (::CreateDirectoryA(path.c_str(), descriptor ? &attributes : nullptr)) {
            made = path;
            break;
        }
        code = ::GetLastError();
    }
    if (descriptor) ::LocalFree(descriptor);
    if (!made) error = reason("cannot create a directory in " + parent, code);
    return made;
}

bool writeNewExecutable(const std::string& path, const unsigned char* data, std::size_t size, std::string& error) {
    const HANDLE file =
        ::CreateFileA(path.c_str(), GENERIC_WRITE, 0, nullptr, CREATE_NEW, FILE_ATTRIBUTE_NORMAL, nullptr);
    if (file == INVALID_HANDLE_VALUE) {
        error = reason("cannot create " + path, ::GetLastError());
        return false;
    }
    bool ok = true;
    DWORD code = 0;
    while (ok && size > 0) {
        const DWORD chunk = size > (1u << 20) ? (1u << 20) : static_cast<DWORD>(size);
        DWORD written = 0;
        ok = ::WriteFile(file, data, chunk, &written, nullptr) && written > 0;
        if (!ok) code = ::GetLastError();
        data += written;
        size -= written;
    }
    if (!::CloseHandle(file) && ok) {
        ok = false;
        code = ::GetLastError();
    }
    if (!ok) {
        error = reason("cannot write " + path, code);
        ::DeleteFileA(path.c_str());
    }
    return ok;
}

std::string pathInDirectory(const std::string& directory, const std::string& name) {
    return withBackslashes(directory) + "\\" + name;
}

bool fileExists(const std::string& path) {
    const DWORD attributes = ::GetFileAttributesA(path.c_str());
    return attributes != INVALID_FILE_ATTRIBUTES && (attributes & FILE_ATTRIBUTE_DIRECTORY) == 0;
}

void removeFile(const std::string& path) {
    // The image of a program that has just ended can stay locked for a moment.
    for (int attempt = 0; attempt < 20; ++attempt) {
        if (::DeleteFileA(path.c_str()) || ::GetLastError() == ERROR_FILE_NOT_FOUND) return;
        ::Sleep(50);
    }
}

void removeDirectory(const std::string& path) { ::RemoveDirectoryA(path.c_str()); }

namespace {

// The pipe that takes the tool's output and errors. Its write end is the one
// handle the tool inherits: any other (another run's serial port) would stay
// open in the tool and keep that port busy.
class OutputPipe {
public:
    bool open(const std::string& program, std::string& error) {
        SECURITY_ATTRIBUTES inheritable{sizeof(SECURITY_ATTRIBUTES), nullptr, TRUE};
        if (!::CreatePipe(&read_, &write_, &inheritable, 0) ||
            !::SetHandleInformation(read_, HANDLE_FLAG_INHERIT, 0)) {
            error = reason("cannot make a pipe for " + program + "'s output", ::GetLastError());
            return false;
        }
        SIZE_T size = 0;
        ::InitializeProcThreadAttributeList(nullptr, 1, 0, &size);
        attributes_.resize(size);
        if (!::InitializeProcThreadAttributeList(list(), 1, 0, &size) ||
            !::UpdateProcThreadAttribute(list(), 0, PROC_THREAD_ATTRIBUTE_HANDLE_LIST, &write_, sizeof write_,
                                         nullptr, nullptr)) {
            error = reason("cannot pass the output pipe to " + program, ::GetLastError());
            return false;
        }
        listReady_ = true;
        return true;
    }
    ~OutputPipe() {
        if (listReady_) ::DeleteProcThreadAttributeList(list());
        closeWriteEnd();
        if (read_ != nullptr) ::CloseHandle(read_);
    }
    // Once the tool has its copy, the pipe ends when the tool's copy does.
    void closeWriteEnd() {
        if (write_ != nullptr) ::CloseHandle(write_);
        write_ = nullptr;
    }
    HANDLE releaseReadEnd() {
        const HANDLE handle = read_;
        read_ = nullptr;
        return handle;
    }
    HANDLE writeEnd() const { return write_; }
    LPPROC_THREAD_ATTRIBUTE_LIST list() { return reinterpret_cast<LPPROC_THREAD_ATTRIBUTE_LIST>(attributes_.data()); }

private:
    HANDLE read_ = nullptr;
    HANDLE write_ = nullptr;
    std::vector<char> attributes_;
    bool listReady_ = false;
};

}  // namespace

std::unique_ptr<ChildProcess> ChildProcess::start(const std::string& program,
                                                  const std::vector<std::string>& arguments, std::string& error) {
    const std::string path = withBackslashes(program);
    // The program is named apart from the command line, so that a blank in
    // its path can never make the system start something else.
    std::string commandLine = quoted(shortPathOf(path));
    for (const auto& argument : arguments) commandLine += " " + quoted(argument);

    OutputPipe output;
    if (!output.open(program, error)) return nullptr;
    STARTUPINFOEXA startup{};
    startup.StartupInfo.cb = sizeof startup;
    startup.StartupInfo.dwFlags = STARTF_USESHOWWINDOW | STARTF_USESTDHANDLES;
    startup.StartupInfo.wShowWindow = SW_HIDE;
    startup.StartupInfo.hStdOutput = output.writeEnd();
    startup.StartupInfo.hStdError = output.writeEnd();
    startup.lpAttributeList = output.list();
    // A group of its own: a Ctrl-C meant for the front end must not cut the
    // tool off in the middle of programming.
    const DWORD flags = NORMAL_PRIORITY_CLASS | CREATE_NEW_PROCESS_GROUP | EXTENDED_STARTUPINFO_PRESENT;
    PROCESS_INFORMATION info{};
    if (!::CreateProcessA(path.c_str(), commandLine.data(), nullptr, nullptr, TRUE, flags, nullptr, nullptr,
                          &startup.StartupInfo, &info)) {
        error = reason("cannot start " + program, ::GetLastError());
        return nullptr;
    }
    ::CloseHandle(info.hThread);
    output.closeWriteEnd();
    return std::unique_ptr<ChildProcess>(new ChildProcess(reinterpret_cast<std::intptr_t>(info.hProcess),
                                                          reinterpret_cast<std::intptr_t>(output.releaseReadEnd())));
}

ChildProcess::~ChildProcess() {
    if (running()) kill();
    ::CloseHandle(reinterpret_cast<HANDLE>(id_));
    closeOutput();
}

bool ChildProcess::readOutput(const LineSink& lines) {
    if (!outputOpen_) return false;
    const HANDLE pipe = reinterpret_cast<HANDLE>(output_);
    for (;;) {
        // Only what is there: a read of an empty pipe would wait.
        DWORD waiting = 0;
        if (!::PeekNamedPipe(pipe, nullptr, 0, nullptr, &waiting, nullptr)) {
            closeOutput();
            return false;
        }
        if (waiting == 0) return true;
        char buffer[4096];
        DWORD got = 0;
        if (!::ReadFile(pipe, buffer, waiting < sizeof buffer ? waiting : sizeof buffer, &got, nullptr) || got == 0) {
            closeOutput();
            return false;
        }
        takeOutput(buffer, got, lines);
    }
}

void ChildProcess::closeOutput() {
    if (!outputOpen_) return;
    ::CloseHandle(reinterpret_cast<HANDLE>(output_));
    outputOpen_ = false;
}

void ChildProcess::poll(bool block) {
    if (ended_) return;
    const HANDLE process = reinterpret_cast<HANDLE>(id_);
    const DWORD woke = ::WaitForSingleObject(process, block ? INFINITE : 0);
    if (woke == WAIT_TIMEOUT) return;
    ended_ = true;
    DWORD code = 0;
    status_ = woke == WAIT_OBJECT_0 && ::GetExitCodeProcess(process, &code) ? static_cast<int>(code) : -1;
}

bool ChildProcess::waitForExit(std::uint32_t ms, const LineSink& lines) {
    const HANDLE process = reinterpret_cast<HANDLE>(id_);
    const ULONGLONG deadline = ::GetTickCount64() + ms;
    for (;;) {
        // A pipe cannot be waited on together with the process: while the
        // pipe is open it is looked at between short waits.
        const bool open = readOutput(lines);
        const ULONGLONG now = ::GetTickCount64();
        const ULONGLONG left = deadline > now ? deadline - now : 0;
        const DWORD wait = static_cast<DWORD>(open && left > 10 ? 10 : left);
        if (ended_ || ::WaitForSingleObject(process, wait) == WAIT_OBJECT_0) {
            poll(false);
            readOutput(lines);
            flushOutput(lines);
            return true;
        }
        if (wait == left) return false;
    }
}

bool ChildProcess::running() {
    poll(false);
    return !ended_;
}

std::optional<int> ChildProcess::exitCode() {
    poll(false);
    if (!ended_ || status_ < 0) return std::nullopt;
    return status_;
}

void ChildProcess::kill() {
    poll(false);
    if (ended_) return;
    ::TerminateProcess(reinterpret_cast<HANDLE>(id_), 1);
    poll(true);
    // Ended from outside: its exit code is ours, not the tool's.
    status_ = -1;
}

}  // namespace vurn
