// Windows: the folder and every key file are opened as themselves (a link,
// any reparse point, is refused, never followed), the folder is held open
// without delete sharing while it is read so it cannot be swapped, and the
// key files are read from their open handles. On those handles their access
// lists are read: a folder or key that a group of every account (Everyone,
// Users, Authenticated Users, ...) may change is refused, as a group- or
// world-writable one is on POSIX. Entries for named accounts cannot be judged
// here and are left to the administrator.
#include <windows.h>
#include <aclapi.h>

#include <algorithm>

#include "broad_access_win32.h"
#include "trust_folder_reader.h"
#include "win32_error_text.h"

namespace vurn {
namespace {

class Handle {
public:
    explicit Handle(HANDLE h) : h_(h) {}
    ~Handle() {
        if (h_ != INVALID_HANDLE_VALUE) CloseHandle(h_);
    }
    Handle(const Handle&) = delete;
    Handle& operator=(const Handle&) = delete;
    HANDLE get() const { return h_; }

private:
    HANDLE h_;
};

HANDLE openAsItself(const std::string& path, DWORD access, DWORD share, DWORD flags) {
    return CreateFileA(path.c_str(), access, share, nullptr, OPEN_EXISTING, flags | FILE_FLAG_OPEN_REPARSE_POINT,
                       nullptr);
}

// What lets someone change a folder's entries or a file's bytes, or who may.
constexpr DWORD kFolderChangeRights =
    FILE_ADD_FILE | FILE_ADD_SUBDIRECTORY | FILE_DELETE_CHILD | WRITE_DAC | WRITE_OWNER | GENERIC_WRITE | GENERIC_ALL;
constexpr DWORD kFileChangeRights =
    FILE_WRITE_DATA | FILE_APPEND_DATA | DELETE | WRITE_DAC | WRITE_OWNER | GENERIC_WRITE | GENERIC_ALL;

// Why others may change what `handle` is open on; "" when no group of every
// account may.
std::string changeableByOthers(HANDLE handle, DWORD rights) {
    PACL dacl = nullptr;
    PSECURITY_DESCRIPTOR descriptor = nullptr;
    const DWORD code = GetSecurityInfo(handle, SE_FILE_OBJECT, DACL_SECURITY_INFORMATION, nullptr, nullptr, &dacl,
                                       nullptr, &descriptor);
    if (code != ERROR_SUCCESS) return "its access list cannot be read (" + win32ErrorText(code) + ")";
    const char* group = broadGroupAllowed(dacl, rights);
    LocalFree(descriptor);
    if (!group) return "";
    return std::string("its access list lets the group \"") + group +
           "\" change it; let only administrators write there";
}

bool notFound(DWORD code) { return code == ERROR_FILE_NOT_FOUND || code == ERROR_PATH_NOT_FOUND; }

// Present unless the folder surely has no entry of this name.
bool markerPresent(const std::string& folder, const char* name) {
    return GetFileAttributesA((folder + "\\" + name).c_str()) != INVALID_FILE_ATTRIBUTES || !notFound(GetLastError());
}

TrustFolderContents::KeyFile readKey(const std::string& folder, const std::string& name, std::uintmax_t maxKeyBytes) {
    TrustFolderContents::KeyFile key{name, {}, {}};
    const Handle file(openAsItself(folder + "\\" + name, GENERIC_READ, FILE_SHARE_READ, FILE_ATTRIBUTE_NORMAL));
    BY_HANDLE_FILE_INFORMATION info{};
    if (file.get() == INVALID_HANDLE_VALUE || !GetFileInformationByHandle(file.get(), &info)) {
        key.refusal = win32ErrorText(GetLastError());
        return key;
    }
    if (info.dwFileAttributes & FILE_ATTRIBUTE_REPARSE_POINT)
        key.refusal = "it is a link; a trusted key must be a file in the folder itself";
    else if (info.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY)
        key.refusal = "not a file";
    else if (info.nFileSizeHigh != 0 || info.nFileSizeLow > maxKeyBytes)
        key.refusal = "too large for a public key";
    else
        key.refusal = changeableByOthers(file.get(), kFileChangeRights);
    if (!key.refusal.empty()) return key;
    key.pem.resize(info.nFileSizeLow);
    DWORD got = 0;
    if (!ReadFile(file.get(), key.pem.data(), static_cast<DWORD>(key.pem.size()), &got, nullptr)) {
        key.refusal = "cannot be read: " + win32ErrorText(GetLastError());
        return key;
    }
    key.pem.resize(got);
    return key;
}

}  // namespace

TrustFolderContents readTrustFolder(const TrustFolder& folder, std::uintmax_t maxKeyBytes) {
    TrustFolderContents contents;
    const auto refuse = [](const std::string& why) { return TrustFolderContents::refused(why); };
    const Handle held(openAsItself(folder.path, FILE_READ_ATTRIBUTES | READ_CONTROL, FILE_SHARE_READ | FILE_SHARE_WRITE,
                                   FILE_FLAG_BACKUP_SEMANTICS));
    BY_HANDLE_FILE_INFORMATION info{};
    if (held.get() == INVALID_HANDLE_VALUE) {
        const DWORD code = GetLastError();
        if (notFound(code)) return contents;
        return refuse("the folder cannot be read (" + win32ErrorText(code) + ")");
    }
    if (!GetFileInformationByHandle(held.get(), &info))
        return refuse("the folder cannot be read (" + win32ErrorText(GetLastError()) + ")");
    if (info.dwFileAttributes & FILE_ATTRIBUTE_REPARSE_POINT)
        return refuse("it is a link; a trusted-keys folder must be a real folder");
    if (!(info.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY)) return refuse("it is not a folder");
    if (const std::string why = changeableByOthers(held.get(), kFolderChangeRights); !why.empty()) return refuse(why);
    contents.requireSigned = markerPresent(folder.path, kRequireSignedFile);
    contents.siteKeysOnly = markerPresent(folder.path, kSiteKeysOnlyFile);
    WIN32_FIND_DATAA found{};
    HANDLE search = FindFirstFileA((folder.path + "\\*").c_str(), &found);
    if (search == INVALID_HANDLE_VALUE) {
        const DWORD code = GetLastError();
        if (code != ERROR_FILE_NOT_FOUND) return refuse("the folder cannot be read (" + win32ErrorText(code) + ")");
    } else {
        std::vector<std::string> names;
        do {
            if (isKeyFileName(found.cFileName)) names.push_back(found.cFileName);
        } while (FindNextFileA(search, &found));
        const DWORD code = GetLastError();
        FindClose(search);
        if (code != ERROR_NO_MORE_FILES) return refuse("the folder cannot be read (" + win32ErrorText(code) + ")");
        std::sort(names.begin(), names.end());
        for (const std::string& name : names) contents.keyFiles.push_back(readKey(folder.path, name, maxKeyBytes));
    }
    contents.state = TrustFolderContents::State::Read;
    return contents;
}

}  // namespace vurn
