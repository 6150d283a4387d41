#pragma once
// Reader of the firmware package: a scrambled identity header followed by data
// lines that stay scrambled and are sent to the bootloader exactly as stored.
#include <cstdint>
#include <functional>
#include <memory>
#include <stdexcept>
#include <string>
#include <vector>

namespace vurn {

// The package identity, handed out by value.
struct TFirmInfo {
    std::string Version;     // at most 10 characters, trimmed
    std::string BuildTime;   // at most 20 characters, decimal seconds since 1970
    std::string DeviceType;  // at most 2 characters; only "0F" is accepted
    std::uint8_t Source = 0;  // 0: from a file, 1: the built-in package
    std::string FileName;     // path loaded from, at most 255 characters
    std::string Signer;       // who vouched for the file (see FileCheck); empty when nobody did
    std::string Digest;       // of the loaded bytes, file or built-in (see setBytesDigest); empty without one
    std::uint16_t Day = 0;
    std::uint16_t Month = 0;
    std::uint16_t Year = 0;  // calendar year less 2000, modulo 65536
};

// One data line: its key and its head and body, still scrambled under Key.
struct TLDane {
    std::uint16_t Key = 0;
    std::string Line;
};

using TLineList = std::vector<TLDane>;

// Shows the reader's message to the user (a modal box in the wizard, stderr in
// the command-line tools).
using MessageSink = std::function<void(const std::string&)>;

// What a check of a package file's bytes found, before the package is read.
struct FileVerdict {
    std::string refusal;  // not empty: the file is refused for this reason
    std::string signer;   // kept as TFirmInfo::Signer
};
// Sees the very bytes that are then read and sent, so the file cannot be
// swapped between the check and the load. The built-in package is not
// checked: it is part of the program.
using FileCheck = std::function<FileVerdict(const std::string& path, const std::string& bytes)>;

// Raised out of LoadPackage when the file cannot be read, the built-in package
// is missing, or the build time is not a decimal number. Its text is shown.
class PackageError : public std::runtime_error {
public:
    using std::runtime_error::runtime_error;
};

// The first line of the message shown for a refused package; a second line
// names the fault (see refusalReason).
inline constexpr const char* kInvalidPackageMessage = "Selected file is not valid for";

class TFirmWare {
public:
    // Lines go into `lineList`, which LoadPackage creates once it has accepted
    // the header; by default the program-wide LineList.
    explicit TFirmWare(std::unique_ptr<TLineList>& lineList);
    TFirmWare();

    void setMessageSink(MessageSink sink) { sink_ = std::move(sink); }
    void setFileCheck(FileCheck check) { check_ = std::move(check); }
    // Names the very bytes loaded (a record says which package programmed a
    // module, and a version can be rebuilt): kept as TFirmInfo::Digest.
    void setBytesDigest(std::function<std::string(const std::string& bytes)> digest) { digest_ = std::move(digest); }

    // An empty path, or one naming no existing file, selects the built-in
    // package RC_DANE. False for a refused package; PackageError for one that
    // cannot be read.
    bool LoadPackage(const std::string& path);
    TFirmInfo GetInfo() const { return info_; }
    // Why the last LoadPackage returned false, in words, bytes from the file
    // escaped; empty after a success. A wrong device type is refused without
    // a message, so callers that want to say why read it here.
    const std::string& refusalReason() const { return refusal_; }

private:
    enum class LineFault { None, Cut, BadCheck };
    struct LineRead {
        LineFault fault = LineFault::None;
        std::uint8_t recordType = 0;
        std::uint8_t dataCount = 0;  // L
    };
    // Appends the data line under `key` to `lines` unless it is cut or fails
    // its check.
    LineRead ReadLine(std::uint16_t key, TLineList& lines);
    // Copies up to `count` bytes from the package at the read position into
    // `dest`; returns how many there were.
    std::size_t readBytes(char* dest, std::size_t count);
    bool loadFromStream();
    void refuse(const std::string& reason);

    std::unique_ptr<TLineList>& lineList_;
    MessageSink sink_;
    FileCheck check_;
    std::function<std::string(const std::string&)> digest_;
    std::string stream_;       // the whole package, only while loading
    std::size_t readPos_ = 0;
    std::uint16_t currentKey_ = 0;
    char headerBytes_[58] = {};
    TFirmInfo info_;
    std::string refusal_;
};

// Calendar date of a Unix time, no time-zone adjustment.
struct DateTime {
    int year = 1970, month = 1, day = 1, hour = 0, minute = 0, second = 0;
};
DateTime secondsToDate(std::int64_t seconds);

// The program's one package reader and its data lines. FirmWare is created by
// start-up; LineList is created by LoadPackage.
extern TFirmWare* FirmWare;
extern std::unique_ptr<TLineList> LineList;

}  // namespace vurn
