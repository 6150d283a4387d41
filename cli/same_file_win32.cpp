/*
 * Compares two paths on Windows. Device names are compared as text after both are brought to one
 * spelling; other paths are opened and match when volume serial number and file index agree, so
 * links and different spellings of one file match.
 */
#include <windows.h>

#include <cctype>
#include <regex>

#include "same_file.h"

namespace vurn {
namespace {

// A device such as a COM port is compared by name: opening it to read its
// identity would take the port, and COM ports open exclusively.
std::string deviceName(std::string path) {
    // \\.\com3: becomes COM3; a name the pattern below does not match gives an empty string,
    // meaning not a device.
    if (path.rfind("\\\\.\\", 0) == 0) path.erase(0, 4);
    if (!path.empty() && path.back() == ':') path.pop_back();
    for (char& c : path) c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
    static const std::regex device("(COM|LPT)[0-9]+|NUL|CON|AUX|PRN");
    return std::regex_match(path, device) ? path : std::string();
}

bool fileIdentity(const std::string& path, BY_HANDLE_FILE_INFORMATION& info) {
    // FILE_FLAG_BACKUP_SEMANTICS is what lets CreateFile open a directory too.
    HANDLE h = CreateFileA(path.c_str(), FILE_READ_ATTRIBUTES, FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE,
                           nullptr, OPEN_EXISTING, FILE_FLAG_BACKUP_SEMANTICS, nullptr);
    if (h == INVALID_HANDLE_VALUE) return false;
    const bool ok = GetFileInformationByHandle(h, &info) != 0;
    CloseHandle(h);
    return ok;
}

}  // namespace

bool sameFile(const std::string& a, const std::string& b) {
    if (a.empty() || b.empty()) return false;
    const std::string deviceA = deviceName(a);
    const std::string deviceB = deviceName(b);
    // A device and an ordinary file compare as a name against an empty string, so they differ and
    // neither is opened.
    if (!deviceA.empty() || !deviceB.empty()) return deviceA == deviceB;
    BY_HANDLE_FILE_INFORMATION ia{}, ib{};
    if (!fileIdentity(a, ia) || !fileIdentity(b, ib)) return false;
    return ia.dwVolumeSerialNumber == ib.dwVolumeSerialNumber && ia.nFileIndexHigh == ib.nFileIndexHigh &&
           ia.nFileIndexLow == ib.nFileIndexLow;
}

}  // namespace vurn
