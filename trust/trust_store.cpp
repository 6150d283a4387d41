#include "trust_store.h"

#include <algorithm>
#include <cctype>
#include <filesystem>
#include <fstream>

#include "escaped_bytes.h"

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

bool isPemName(const fs::path& path) {
    std::string extension = path.extension().string();
    std::transform(extension.begin(), extension.end(), extension.begin(),
                   [](unsigned char c) { return static_cast<char>(std::tolower(c)); });
    return extension == ".pem";
}

}  // namespace

std::string keyLabel(const std::string& name, const PublicKey& key) {
    return escapedBytes(name) + " (" + key.fingerprint.substr(0, 16) + ")";
}

bool readKeyFile(const std::string& path, PublicKey& key, std::string& error) {
    std::error_code ec;
    if (!fs::is_regular_file(path, ec)) {
        error = fs::exists(path, ec) ? "not a file" : "no such file";
        return false;
    }
    const auto size = fs::file_size(path, ec);
    if (ec || size > kMaxKeyFileBytes) {
        error = ec ? "cannot be read: " + ec.message() : "too large for a public key";
        return false;
    }
    std::ifstream in(path, std::ios::binary);
    std::string pem(static_cast<std::size_t>(size), '\0');
    if (!in.read(pem.data(), static_cast<std::streamsize>(pem.size()))) {
        error = "cannot be read";
        return false;
    }
    auto read = readPublicKey(pem, error);
    if (!read) return false;
    key = std::move(*read);
    return true;
}

TrustStore loadTrustStore(const std::vector<std::string>& folders) {
    TrustStore store;
    store.folders = folders;
    for (const std::string& folder : folders) {
        std::error_code ec;
        if (!fs::is_directory(folder, ec)) continue;
        if (store.signedOnlyBy.empty() && fs::exists(fs::path(folder) / kRequireSignedFile, ec))
            store.signedOnlyBy = (fs::path(folder) / kRequireSignedFile).string();
        std::vector<fs::path> files;
        fs::directory_iterator entries(folder, ec);
        if (ec) {
            store.skipped.push_back(folder + ": the folder cannot be read (" + ec.message() + ")");
            continue;
        }
        for (const auto& entry : entries)
            if (isPemName(entry.path())) files.push_back(entry.path());
        std::sort(files.begin(), files.end());
        for (const fs::path& file : files) {
            TrustedKey trusted;
            std::string error;
            if (!readKeyFile(file.string(), trusted.key, error)) {
                store.skipped.push_back(shownFile(file) + ": " + error);
                continue;
            }
            trusted.name = file.filename().string();
            trusted.path = file.string();
            store.keys.push_back(std::move(trusted));
        }
    }
    return store;
}

bool addTrustedKeyFile(TrustStore& store, const std::string& path, std::string& error) {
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
