#pragma once
// The keys this PC trusts to sign packages, and whether it takes unsigned
// packages at all.
#include <string>
#include <vector>

#include "signature.h"
#include "trust_folders.h"

namespace vurn {

struct TrustedKey {
    std::string name;  // the key file's name
    std::string path;
    PublicKey key;
};

struct TrustStore {
    std::vector<std::string> folders;  // the trusted-keys folders read, in order
    std::vector<TrustedKey> keys;
    // Where the rule "signed packages only" came from (a require-signed file,
    // a folder that could not be trusted, or --require-signed); empty when
    // unsigned packages are taken.
    std::string signedOnlyBy;
    // The system-keys-only file that keeps users' folders and --trust out;
    // empty when they count.
    std::string siteKeysOnly;
    // "<file>: <why>" for every file in a folder that is no usable key, and
    // "<folder>: <why>" for every folder that was not used.
    std::vector<std::string> skipped;
};

// Every *.pem of each folder (a folder that does not exist adds nothing),
// and the signed-only rule of the first folder that holds the policy file.
// Fails closed: a folder that exists but cannot be read or trusted turns
// the signed-only rule on, as does a policy file that cannot be looked at.
TrustStore loadTrustStore(const std::vector<TrustFolder>& folders);

// A key named on the command line; false with `error` when it is missing or
// no usable key, or when the site allows its own keys only.
bool addTrustedKeyFile(TrustStore& store, const std::string& path, std::string& error);

// "name (0123456789abcdef)": a key as the user sees it, with the first 16
// digits of its fingerprint.
std::string keyLabel(const std::string& name, const PublicKey& key);

// The key in a file: false with `error` when it cannot be read or is none.
bool readKeyFile(const std::string& path, PublicKey& key, std::string& error);

}  // namespace vurn
