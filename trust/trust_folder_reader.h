#pragma once
// One trusted-keys folder as the system lets it be read safely: through an
// open handle, never through a link, and only when no one but its rightful
// owner can change it (one file per system behind this header).
#include <cstdint>
#include <string>
#include <vector>

#include "trust_folders.h"

namespace vurn {

struct TrustFolderContents {
    enum class State {
        Missing,  // it does not exist: it adds nothing
        Read,
        Refused,  // anything else that kept it from being read: `refusal` says why
    };
    State state = State::Missing;
    std::string refusal;
    // Whether the folder holds a kRequireSignedFile or kSiteKeysOnlyFile
    // entry of any kind; one that cannot be looked at counts as present, so
    // a fault never loosens the policy.
    bool requireSigned = false;
    bool siteKeysOnly = false;
    struct KeyFile {
        std::string name;
        std::string pem;      // its contents, when `refusal` is empty
        std::string refusal;  // why it is not used
    };
    std::vector<KeyFile> keyFiles;  // every *.pem, sorted by name

    static TrustFolderContents refused(const std::string& why) {
        TrustFolderContents contents;
        contents.state = State::Refused;
        contents.refusal = why;
        return contents;
    }
};

// Whether a folder entry is taken for a key file: *.pem in any case.
bool isKeyFileName(const std::string& name);

// `maxKeyBytes`: a larger key file is refused unread.
TrustFolderContents readTrustFolder(const TrustFolder& folder, std::uintmax_t maxKeyBytes);

}  // namespace vurn
