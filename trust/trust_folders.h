#pragma once
// Where this system keeps the keys that packages may be signed with.
#include <string>
#include <vector>

namespace vurn {

enum class TrustFolderKind {
    Site,  // the administrator's: only the system's administrator may own or write it
    Own,   // the user's own: only this user (or the administrator) may
};

struct TrustFolder {
    // A folder named alone is a user's own: it can only add keys and
    // tighten the policy for that user.
    TrustFolder(std::string folder, TrustFolderKind folderKind = TrustFolderKind::Own)
        : path(std::move(folder)), kind(folderKind) {}
    std::string path;
    TrustFolderKind kind;
    bool operator==(const TrustFolder&) const = default;
};

// The file a site puts into a trusted-keys folder to accept signed packages
// only.
inline constexpr const char* kRequireSignedFile = "require-signed";
// The file an administrator puts into a site folder so that only the site's
// keys count: users' own folders and --trust add none.
inline constexpr const char* kSiteKeysOnlyFile = "system-keys-only";

// The trusted-keys folders in the order they are read, the site's first;
// missing ones included.
std::vector<TrustFolder> systemTrustFolders();

}  // namespace vurn
