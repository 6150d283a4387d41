/*
 * Decides from a package's bytes, its .sig file and a TrustStore whether the package is signed,
 * unsigned or refused. checkPackageSignature first settles whether a signature exists and has the
 * right shape, then tries the trusted keys. Only when none of them matches does it look through
 * nearby key files, and that search affects the wording of the refusal, not the verdict.
 * packageSignatureCheck wraps the same decision as a callable that owns its store.
 */
#include "package_signature.h"

#include <algorithm>
#include <filesystem>
#include <fstream>

#include "ecdsa_der.h"

namespace vurn {
namespace fs = std::filesystem;
namespace {

// A DER P-256 signature is at most 72 bytes; anything much larger is not one
// and is not read whole.
constexpr std::uintmax_t kMaxSignatureBytes = 4096;
// Key files looked at beside a package to name the key of a signature that
// no trusted key made.
constexpr std::size_t kMaxNearbyKeys = 64;

std::string joined(const std::vector<std::string>& parts, const std::string& separator) {
    std::string text;
    // The separator goes in only once there is text, so "a" and "b" give "a, b" with nothing at
    // either end.
    for (const std::string& part : parts) text += (text.empty() ? "" : separator) + part;
    return text;
}

std::string whereKeysGo(const TrustStore& store) {
    return "install the maker's public key (.pem) in a trusted-keys folder (" + joined(store.folders, ", ") +
           ") or, on the command line, name it with --trust";
}

std::string skippedNote(const TrustStore& store) {
    return store.skipped.empty() ? "" : "; key files not used: " + joined(store.skipped, "; ");
}

// A key beside the package that made this signature, though it is not
// trusted: the vendor's public key often travels with its packages.
std::string untrustedSigner(const std::string& packagePath, const std::string& bytes, const std::string& signature,
                            const TrustStore& store) {
    std::error_code ec;
    const fs::path folder = fs::absolute(packagePath, ec).parent_path();
    // A folder that cannot be opened just means no hint; the caller still refuses the package.
    fs::directory_iterator entries(folder, ec);
    if (ec) return "";
    std::vector<fs::path> files;
    for (const auto& entry : entries) {
        if (entry.path().extension() == ".pem") files.push_back(entry.path());
        if (files.size() == kMaxNearbyKeys) break;
    }
    // Directory order is unspecified, so sorting makes the key named the same on each run as long
    // as the folder stays under the cap.
    std::sort(files.begin(), files.end());
    for (const fs::path& file : files) {
        PublicKey key;
        std::string error;
        // An unusable .pem is passed over and its error dropped, since the search only serves to
        // improve a message.
        if (!readKeyFile(file.string(), key, error)) continue;
        // Keys are compared by fingerprint, so a trusted key lying here under another file name is
        // not reported as untrusted.
        const bool trusted = std::any_of(store.keys.begin(), store.keys.end(), [&](const TrustedKey& k) {
            return k.key.fingerprint == key.fingerprint;
        });
        if (!trusted && verifySignature(key, bytes, signature) == SignatureCheck::Valid)
            return keyLabel(file.filename().string(), key);
    }
    return "";
}

PackageSignature refused(std::string reason) {
    PackageSignature verdict;
    verdict.state = PackageSignature::State::Refused;
    verdict.reason = std::move(reason);
    return verdict;
}

}  // namespace

std::string signaturePath(const std::string& packagePath) { return packagePath + ".sig"; }

PackageSignature checkPackageSignature(const std::string& packagePath, const std::string& bytes,
                                       const TrustStore& store) {
    const std::string sigPath = signaturePath(packagePath);
    // Paths the user gave or the program's own folders are shown as they
    // are; names found in a folder listing are escaped (keyLabel).
    const std::string& sigName = sigPath;
    std::error_code ec;
    const fs::file_status status = fs::status(sigPath, ec);
    if (!fs::exists(status)) {
        // With signedOnlyBy empty, a missing signature gives the default verdict: NotSigned, with
        // no reason and no signer.
        if (store.signedOnlyBy.empty()) return {};
        return refused("the package is not signed (there is no " + sigName +
                       "), and only signed packages are accepted here (" + store.signedOnlyBy + ")");
    }
    if (!fs::is_regular_file(status))
        return refused(sigName + " is not a signature: it is not a file");
    const auto size = fs::file_size(sigPath, ec);
    std::string signature;
    // A file of 4096 bytes is still read; at 4097 `signature` stays empty and the size test below
    // refuses it.
    if (!ec && size <= kMaxSignatureBytes) {
        std::ifstream in(sigPath, std::ios::binary);
        signature.resize(static_cast<std::size_t>(size));
        if (!in.read(signature.data(), static_cast<std::streamsize>(signature.size())))
            return refused(sigName + " cannot be read");
    }
    if (ec) return refused(sigName + " cannot be read: " + ec.message());
    // Checking the shape before any key is tried lets the later refusals speak of keys or changed
    // contents rather than a malformed file.
    if (size > kMaxSignatureBytes || !readEcdsaDer(signature))
        return refused(sigName + " is not a signature (expected an ECDSA P-256 signature in DER, as "
                                 "\"openssl dgst -sha256 -sign\" writes it)");
    // The first key in store order that verifies ends the search and gives the signer's name.
    for (const TrustedKey& trusted : store.keys)
        if (verifySignature(trusted.key, bytes, signature) == SignatureCheck::Valid) {
            PackageSignature verdict;
            verdict.state = PackageSignature::State::Signed;
            verdict.signer = keyLabel(trusted.name, trusted.key);
            return verdict;
        }
    if (const std::string other = untrustedSigner(packagePath, bytes, signature, store); !other.empty())
        return refused("the signature in " + sigName + " was made by a key that is not trusted here: " + other +
                       "; if the maker confirms that fingerprint, " + whereKeysGo(store) + skippedNote(store));
    // This must come before the final refusal, which would otherwise show an empty list of trusted
    // keys.
    if (store.keys.empty())
        return refused("the package is signed, but no key is trusted here to check its signature: " +
                       whereKeysGo(store) + skippedNote(store));
    std::vector<std::string> labels;
    for (const TrustedKey& trusted : store.keys) labels.push_back(keyLabel(trusted.name, trusted.key));
    return refused("the signature in " + sigName +
                   " does not match the file: the file was changed after it was signed, or it was signed with a "
                   "key that is not trusted here (trusted: " + joined(labels, ", ") + ")" + skippedNote(store));
}

FileCheck packageSignatureCheck(TrustStore store) {
    // The store is moved into the callable, so the check does not depend on the caller's object
    // staying alive. An unsigned package that is accepted yields both strings empty.
    return [store = std::move(store)](const std::string& path, const std::string& bytes) {
        const PackageSignature verdict = checkPackageSignature(path, bytes, store);
        return FileVerdict{verdict.reason, verdict.signer};
    };
}

std::string signatureText(const TFirmInfo& info) {
    // Source is tested before Signer, so a built-in package gives empty text rather than "not
    // signed".
    if (info.Source == 1) return "";
    return info.Signer.empty() ? "not signed" : "signed by " + info.Signer;
}

}  // namespace vurn
