/*
 * Builds the set of keys that may sign packages, walking the configured folders in order and then
 * adding keys named with --trust. The two policy strings in the store work as flags and as
 * explanations: empty means the rule is off, and the first source to set one keeps it. Order
 * matters, because a site-only rule shuts out just the Own folders that come after it, and
 * addTrustedKeyFile obeys the rule only if loadTrustStore has already filled the store. A bad key
 * file is noted and passed over, while a refused folder tightens the policy.
 */
#include "trust_store.h"

#include <algorithm>
#include <cctype>
#include <filesystem>
#include <fstream>

#include "escaped_bytes.h"
#include "trust_folder_reader.h"

namespace vurn {
namespace fs = std::filesystem;
namespace {

// A PEM public key is a few hundred bytes; a big file is something else.
constexpr std::uintmax_t kMaxKeyFileBytes = 64 * 1024;

// A file found in a folder: the folder as configured, the name escaped, since
// whoever could write the file chose it.
std::string shownFile(const fs::path& file) {
    return (file.parent_path() / escapedBytes(file.filename().string())).string();
}

void noteRefusedFolder(TrustStore& store, const TrustFolder& folder, const std::string& why) {
    store.skipped.push_back(folder.path + ": " + why);
    // What the folder would have said is unknown: the strictest reading.
    if (store.signedOnlyBy.empty()) store.signedOnlyBy = folder.path + ", which cannot be trusted (" + why + ")";
    // An Own folder that is refused leaves this rule alone, so a user's broken folder cannot shut
    // out other keys.
    if (folder.kind == TrustFolderKind::Site && store.siteKeysOnly.empty())
        store.siteKeysOnly = folder.path + ", which cannot be trusted (" + why + ")";
}

// Each file ends up in either keys or skipped. Duplicates are not looked for, so the same key in
// two folders gives two entries.
void addKeys(TrustStore& store, const TrustFolder& folder, const TrustFolderContents& contents) {
    for (const TrustFolderContents::KeyFile& file : contents.keyFiles) {
        const fs::path path = fs::path(folder.path) / file.name;
        TrustedKey trusted;
        std::string error = file.refusal;
        if (error.empty()) {
            auto read = readPublicKey(file.pem, error);
            if (read) trusted.key = std::move(*read);
        }
        // A refusal noted by the folder reader and a parse failure arrive here in the same string,
        // so both are reported alike.
        if (!error.empty()) {
            store.skipped.push_back(shownFile(path) + ": " + error);
            continue;
        }
        trusted.name = file.name;
        trusted.path = path.string();
        store.keys.push_back(std::move(trusted));
    }
}

}  // namespace

bool isKeyFileName(const std::string& name) {
    if (name.size() < 4) return false;
    std::string extension = name.substr(name.size() - 4);
    // The lambda takes unsigned char because tolower is undefined for negative values, which bytes
    // above 127 can be as plain char. "SITE.PEM" yields ".pem" and matches.
    std::transform(extension.begin(), extension.end(), extension.begin(),
                   [](unsigned char c) { return static_cast<char>(std::tolower(c)); });
    return extension == ".pem";
}

std::string keyLabel(const std::string& name, const PublicKey& key) {
    return escapedBytes(name) + " (" + key.fingerprint.substr(0, 16) + ")";
}

bool readKeyFile(const std::string& path, PublicKey& key, std::string& error) {
    std::error_code ec;
    if (!fs::is_regular_file(path, ec)) {
        error = fs::exists(path, ec) ? "not a file" : "no such file";
        return false;
    }
    // The size is checked before the buffer is allocated: 65536 bytes pass, 65537 do not.
    const auto size = fs::file_size(path, ec);
    if (ec || size > kMaxKeyFileBytes) {
        error = ec ? "cannot be read: " + ec.message() : "too large for a public key";
        return false;
    }
    std::ifstream in(path, std::ios::binary);
    std::string pem(static_cast<std::size_t>(size), '\0');
    // A file that failed to open or has shrunk since it was measured fails here; an empty one
    // passes and is left to readPublicKey.
    if (!in.read(pem.data(), static_cast<std::streamsize>(pem.size()))) {
        error = "cannot be read";
        return false;
    }
    auto read = readPublicKey(pem, error);
    if (!read) return false;
    key = std::move(*read);
    return true;
}

TrustStore loadTrustStore(const std::vector<TrustFolder>& folders) {
    TrustStore store;
    for (const TrustFolder& folder : folders) store.folders.push_back(folder.path);
    for (const TrustFolder& folder : folders) {
        const TrustFolderContents contents = readTrustFolder(folder, kMaxKeyFileBytes);
        if (contents.state == TrustFolderContents::State::Missing) continue;
        // Tested before the refusal below, so an Own folder that is shut out cannot switch on the
        // signed-only rule either.
        if (folder.kind == TrustFolderKind::Own && !store.siteKeysOnly.empty()) {
            store.skipped.push_back(folder.path + ": not used: only the administrator's keys count here (" +
                                    store.siteKeysOnly + ")");
            continue;
        }
        if (contents.state == TrustFolderContents::State::Refused) {
            noteRefusedFolder(store, folder, contents.refusal);
            continue;
        }
        if (contents.requireSigned && store.signedOnlyBy.empty())
            store.signedOnlyBy = (fs::path(folder.path) / kRequireSignedFile).string();
        // Unlike require-signed, which counts from either kind of folder, this file is ignored in
        // an Own folder.
        if (contents.siteKeysOnly && folder.kind == TrustFolderKind::Site && store.siteKeysOnly.empty())
            store.siteKeysOnly = (fs::path(folder.path) / kSiteKeysOnlyFile).string();
        addKeys(store, folder, contents);
    }
    return store;
}

bool addTrustedKeyFile(TrustStore& store, const std::string& path, std::string& error) {
    if (!store.siteKeysOnly.empty()) {
        error = "--trust " + path + ": not used: only the administrator's keys count on this PC (" +
                store.siteKeysOnly + ")";
        return false;
    }
    TrustedKey trusted;
    std::string why;
    if (!readKeyFile(path, trusted.key, why)) {
        error = "--trust " + path + ": " + why;
        return false;
    }
    trusted.name = fs::path(path).filename().string();
    trusted.path = path;
    store.keys.push_back(std::move(trusted));
    return true;
}

}  // namespace vurn
