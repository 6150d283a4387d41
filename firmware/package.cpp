/*
 * Loads a firmware package, verifies it from header to last line, and hands over the data lines
 * still scrambled. LoadPackage fills stream_ from a file or the built-in resource, runs the
 * optional check and digest, then calls loadFromStream, which moves readPos_ through the key, the
 * header and the lines. ReadLine unscrambles each line only to verify and classify it. Faulty
 * contents end in a stored reason and false, while an unreadable file or a malformed build time
 * throws PackageError.
 */
#include "package.h"

#include "escaped_bytes.h"
#include "intel_hex.h"
#include "resources.h"
#include "scrambler.h"

#include <cerrno>
#include <charconv>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <iostream>
#include <limits>

namespace vurn {

TFirmWare* FirmWare = nullptr;
std::unique_ptr<TLineList> LineList;

namespace {

// 57 bytes of identity and one check byte. readBytes copies this many into headerBytes_, so that
// array must be at least as large.
constexpr std::size_t kHeaderSize = 58;
constexpr std::size_t kFileNameMax = 255;
// Far above any real package (the largest image the format can address would
// still be refused by the device); keeps a wrong file from exhausting memory.
constexpr std::uintmax_t kMaxPackageBytes = 64u * 1024u * 1024u;

// Cutting bytes up to 32 removes zero padding and control codes along with spaces; the unsigned
// casts keep bytes from 128 up from counting as negative. Text of nothing but such bytes gives an
// empty string.
std::string trimmed(const std::string& s) {
    std::size_t b = 0, e = s.size();
    while (b < e && static_cast<unsigned char>(s[b]) <= 32) ++b;
    while (e > b && static_cast<unsigned char>(s[e - 1]) <= 32) --e;
    return s.substr(b, e - b);
}

// Only a regular file counts: a folder or a device node given as the package
// path falls back to the built-in package like a missing file does, instead of
// blocking on a read that never ends.
bool packageFileExists(const std::string& path) {
    if (path.empty()) return false;
    std::error_code ec;
    // With ec, a path that cannot be examined gives false instead of an exception.
    return std::filesystem::is_regular_file(path, ec);
}

std::string readWholeFile(const std::string& path) {
    std::error_code ec;
    const auto size = std::filesystem::file_size(path, ec);
    if (ec) throw PackageError("Cannot read \"" + path + "\": " + ec.message());
    if (size > kMaxPackageBytes)
        throw PackageError("Cannot read \"" + path + "\": the file is too large for a firmware package");
    std::ifstream in(path, std::ios::binary);
    if (!in) throw PackageError("Cannot open \"" + path + "\": " + std::strerror(errno));
    std::string data(static_cast<std::size_t>(size), '\0');
    in.read(data.data(), static_cast<std::streamsize>(data.size()));
    // A file that shrank after its size was taken shows up here as a short read.
    if (in.bad() || static_cast<std::uintmax_t>(in.gcount()) != size)
        throw PackageError("Cannot read \"" + path + "\": read error");
    return data;
}

std::int64_t parseBuildTime(const std::string& text) {
    const char* first = text.data();
    const char* last = first + text.size();
    // from_chars takes a minus but no plus; a plus sign is still a number.
    if (first != last && *first == '+' && last - first > 1 && first[1] != '-') ++first;
    std::int64_t value = 0;
    const auto [ptr, ec] = std::from_chars(first, last, value, 10);
    // from_chars stops at the first character it cannot use, so ptr must have reached the end:
    // "123x" is refused. A lone "+" and "+-5" keep their plus above and fail here too.
    if (first == last || ec != std::errc() || ptr != last)
        throw PackageError("'" + escapedBytes(text) + "' is not a valid build time (decimal seconds expected)");
    return value;
}

std::uint8_t sumOf(const std::string& bytes, std::size_t from, std::size_t to) {
    std::uint8_t sum = 0;
    for (std::size_t i = from; i < to; ++i) sum = static_cast<std::uint8_t>(sum + static_cast<std::uint8_t>(bytes[i]));
    return sum;
}

// The package is held only while it loads.
struct ReleaseOnExit {
    std::string& stream;
    // Runs on success, refusal and exception alike. Swapping with an empty string gives the memory
    // back, which clear() need not do.
    ~ReleaseOnExit() { std::string().swap(stream); }
};

}  // namespace

// Only a reference to the pointer is kept, so the caller's pointer must outlive this object.
TFirmWare::TFirmWare(std::unique_ptr<TLineList>& lineList)
    : lineList_(lineList), sink_([](const std::string& text) { std::cerr << text << '\n'; }) {}

TFirmWare::TFirmWare() : TFirmWare(LineList) {}

std::size_t TFirmWare::readBytes(char* dest, std::size_t count) {
    // The clamp keeps readPos_ from passing the end, so this subtraction cannot wrap. At the end
    // of the package the result is 0.
    const std::size_t n = std::min(count, stream_.size() - readPos_);
    std::memcpy(dest, stream_.data() + readPos_, n);
    readPos_ += n;
    return n;
}

void TFirmWare::refuse(const std::string& reason) {
    refusal_ = reason;
    if (sink_) sink_(std::string(kInvalidPackageMessage) + "\n" + reason);
}

bool TFirmWare::LoadPackage(const std::string& path) {
    // Results of an earlier load are cleared first, so GetInfo and refusalReason speak of this
    // load even when it fails.
    info_ = TFirmInfo{};
    currentKey_ = 0;
    std::memset(headerBytes_, 0, sizeof headerBytes_);
    readPos_ = 0;
    refusal_.clear();
    ReleaseOnExit release{stream_};

    if (packageFileExists(path)) {
        stream_ = readWholeFile(path);
        info_.FileName = path.substr(0, kFileNameMax);
        if (check_) {
            FileVerdict verdict = check_(path, stream_);
            if (!verdict.refusal.empty()) {
                refuse(verdict.refusal);
                return false;
            }
            info_.Signer = std::move(verdict.signer);
        }
    } else {
        const auto res = findResource("RC_DANE");
        if (!res) throw PackageError("The built-in firmware package RC_DANE is missing from this program");
        stream_.assign(reinterpret_cast<const char*>(res->data), res->size);
        info_.Source = 1;
    }
    // Taken before the contents are parsed, so GetInfo carries the digest even for a package that
    // loadFromStream refuses.
    if (digest_) info_.Digest = digest_(stream_);
    return loadFromStream();
}

bool TFirmWare::loadFromStream() {
    // A short package keeps zeros where bytes are missing and meets the header
    // check like any other.
    unsigned char keyBytes[2] = {0, 0};
    readBytes(reinterpret_cast<char*>(keyBytes), 2);
    // The key is stored low byte first: bytes 34 12 give 0x1234. Line keys are read the same way.
    currentKey_ = static_cast<std::uint16_t>(keyBytes[0] | (keyBytes[1] << 8));
    readBytes(headerBytes_, kHeaderSize);

    std::string header;
    unscramble(std::string(headerBytes_, kHeaderSize), 1, header, currentKey_);
    // The last header byte equals the sum of the 57 before it, modulo 256, whereas a line's check
    // byte brings its sum to 0. The size is tested first so that header[57] exists.
    if (header.size() != kHeaderSize || sumOf(header, 0, 57) != static_cast<std::uint8_t>(header[57])) {
        if (stream_.empty())
            refuse("the file is empty");
        else if (stream_.size() < 2 + kHeaderSize)
            refuse("cut inside the header (" + std::to_string(stream_.size()) + " of 60 bytes)");
        else
            refuse("bad check of the header");
        return false;
    }

    // Fields sit in fixed columns: version in bytes 0 to 9, build time in 10 to 24, device type in
    // 25 and 26. Bytes 27 to 56 matter only to the sum.
    info_.Version = trimmed(header.substr(0, 10));
    info_.BuildTime = trimmed(header.substr(10, 15));
    const DateTime built = secondsToDate(parseBuildTime(info_.BuildTime));
    info_.Day = static_cast<std::uint16_t>(built.day);
    info_.Month = static_cast<std::uint16_t>(built.month);
    // 2024 is stored as 24; a year before 2000 wraps, so 1999 becomes 65535.
    info_.Year = static_cast<std::uint16_t>(static_cast<std::uint16_t>(built.year) - 2000u);

    info_.DeviceType = trimmed(header.substr(25, 2));
    if (info_.DeviceType != "0F") {
        // Sets the reason directly because refuse() would also call the message sink.
        refusal_ = "made for device type \"" + escapedBytes(info_.DeviceType) + "\", not 0F";
        return false;
    }

    // Lines are gathered aside and published only when the package is whole,
    // so a refused package leaves nothing to flash. A package that stops short
    // of its end record, or goes on past it, would put the module into its
    // bootloader and leave it there.
    auto lines = std::make_unique<TLineList>();
    // The shortest line takes 9 bytes: 2 of key, 3 of head and 4 of body. The quotient is
    // therefore an upper bound on the lines, and the list never has to grow while reading.
    lines->reserve((stream_.size() - readPos_) / 9);
    std::size_t dataRecords = 0;
    std::size_t endRecordLine = 0;
    for (;;) {
        // Worked out before ReadLine appends anything, so it is the 1-based number of the line
        // about to be read.
        const std::string number = std::to_string(lines->size() + 1);
        unsigned char k[2];
        const std::size_t got = readBytes(reinterpret_cast<char*>(k), 2);
        // Running out exactly between two lines is the normal end; a single leftover byte is half
        // a key and counts as a cut line.
        if (got == 0) break;
        const LineRead read = got == 1 ? LineRead{LineFault::Cut}
                                       : ReadLine(static_cast<std::uint16_t>(k[0] | (k[1] << 8)), *lines);
        if (read.fault == LineFault::Cut) {
            refuse("cut inside line " + number);
            return false;
        }
        if (read.fault == LineFault::BadCheck) {
            refuse("bad check at line " + number);
            return false;
        }
        // Tested after the cut and check faults, so a damaged line behind the end record is
        // reported as damaged.
        if (endRecordLine != 0) {
            refuse("line " + number + " comes after the end record (line " + std::to_string(endRecordLine) + ")");
            return false;
        }
        // Only types 00 and 01 are examined here; a line of another type is kept without being
        // counted.
        if (read.recordType == kHexData) ++dataRecords;
        if (read.recordType == kHexEndOfFile) {
            if (read.dataCount != 0) {
                refuse("the end record at line " + number + " carries data");
                return false;
            }
            // ReadLine has already appended this line, so the size is its own 1-based number.
            endRecordLine = lines->size();
        }
    }
    if (dataRecords == 0) {
        refuse("no data records");
        return false;
    }
    if (endRecordLine == 0) {
        refuse("no end record (line " + std::to_string(lines->size()) + ", the last, is not an end-of-file record)");
        return false;
    }
    lineList_ = std::move(lines);
    return true;
}

// Reads in two steps because the length is itself scrambled: three bytes are unscrambled to learn
// it, then the completed line is unscrambled from its start.
TFirmWare::LineRead TFirmWare::ReadLine(std::uint16_t key, TLineList& lines) {
    currentKey_ = key;
    std::string line(3, '\0');
    if (readBytes(line.data(), 3) != 3) return {LineFault::Cut};
    std::string head;
    unscramble(line, 1, head, key);
    // Besides the data, the body holds two address bytes, the type and the check byte. A count of
    // 16 gives a body of 20 and a line of 23 bytes.
    const std::size_t bodySize = static_cast<std::uint8_t>(head[2]) + 4u;
    line.resize(3 + bodySize);
    if (readBytes(line.data() + 3, bodySize) != bodySize) return {LineFault::Cut};

    std::string decoded;
    unscramble(line, 1, decoded, key);
    // The sum runs from the count through the check byte and must be 0 modulo 256, as in an Intel
    // HEX record. Bytes 0 and 1 lie outside it.
    if (sumOf(decoded, 2, decoded.size()) != 0) return {LineFault::BadCheck};

    const LineRead read{LineFault::None, static_cast<std::uint8_t>(decoded[5]), static_cast<std::uint8_t>(decoded[2])};
    lines.push_back(TLDane{key, std::move(line)});
    return read;
}

DateTime secondsToDate(std::int64_t seconds) {
    constexpr std::int64_t kDay = 86400;
    std::int64_t days = seconds / kDay;
    std::int64_t rest = seconds % kDay;
    // Division truncates toward zero, so -1 second gives day 0 and rest -1. Borrowing a day makes
    // that day -1 and rest 86399, which is 23:59:59 on 31 December 1969.
    if (rest < 0) {
        rest += kDay;
        --days;
    }
    // Civil date from a day count since 1970-01-01, proleptic Gregorian, in
    // 400-year eras so negative counts need no special case.
    const std::int64_t z = days + 719468;
    // Taking off 146096 first makes the division round down for negative z: -1 falls in era -1,
    // not 0, and doe stays within 0 to 146096.
    const std::int64_t era = (z >= 0 ? z : z - 146096) / 146097;
    const std::int64_t doe = z - era * 146097;
    const std::int64_t yoe = (doe - doe / 1460 + doe / 36524 - doe / 146096) / 365;
    const std::int64_t doy = doe - (365 * yoe + yoe / 4 - yoe / 100);
    // Years here begin in March, which puts the leap day last; January and February are months 10
    // and 11 and belong to the next calendar year. Day count 0 gives doe 135080, yoe 369, doy 306
    // and mp 10, hence 1 January of 369 + 1600 + 1 = 1970.
    const std::int64_t mp = (5 * doy + 2) / 153;
    const std::int64_t day = doy - (153 * mp + 2) / 5 + 1;
    const std::int64_t month = mp < 10 ? mp + 3 : mp - 9;
    const std::int64_t year = yoe + era * 400 + (month <= 2 ? 1 : 0);
    // Must precede the narrowing to int below, since a 64-bit count of seconds can reach years
    // that int cannot hold.
    if (year > std::numeric_limits<int>::max() || year < std::numeric_limits<int>::min())
        throw std::out_of_range("date out of range");

    DateTime dt;
    dt.year = static_cast<int>(year);
    dt.month = static_cast<int>(month);
    dt.day = static_cast<int>(day);
    dt.hour = static_cast<int>(rest / 3600);
    dt.minute = static_cast<int>(rest / 60 % 60);
    dt.second = static_cast<int>(rest % 60);
    return dt;
}

}  // namespace vurn
