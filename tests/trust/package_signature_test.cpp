// Whether a package is taken, by its .sig and the trusted keys: the table of
// cases every system must answer alike, and the load that both wizard
// windows share.
#include <gtest/gtest.h>

#include <filesystem>
#include <functional>

#include "package_signature.h"
#include "start_package.h"
#include "temp_dir.h"
#include "trust_fixtures.h"

namespace vurn {
namespace {

namespace fs = std::filesystem;
using test::fixture;
using State = PackageSignature::State;

const std::string kAcme = "acme.pub.pem (" + test::fixtureFingerprint("acme.pub.pem").substr(0, 16) + ")";
const std::string kOther = "other.pub.pem (" + test::fixtureFingerprint("other.pub.pem").substr(0, 16) + ")";

// A package folder and a trusted-keys folder in a scratch folder.
class Site {
public:
    Site() {
        fs::create_directories(packages());
        fs::create_directories(keys());
    }
    std::string packages() const { return temp_.path("usb"); }
    std::string keys() const { return temp_.path("trusted-keys"); }
    std::string package() const { return packages() + "/pkg.bin"; }

    void put(const std::string& path, const std::string& bytes) const { test::writeFile(path, bytes); }
    void trust(const std::string& key) const { put(keys() + "/" + key, fixture(key)); }
    PackageSignature check() const {
        return checkPackageSignature(package(), test::readFile(package()), loadTrustStore({keys()}));
    }

private:
    test::TempDir temp_{"vurn_trust_"};
};

std::string withOneByteChanged(std::string bytes) {
    bytes[bytes.size() / 2] ^= 0x01;
    return bytes;
}

TEST(PackageSignature, TableOfCases) {
    const std::string a = fixture("pkg-a.bin"), sigA = fixture("pkg-a.bin.sig");
    struct Case {
        const char* what;
        std::function<void(const Site&)> arrange;
        State state;
        std::vector<std::string> says;  // in the signer or in the reason
    };
    const Case cases[] = {
        {"valid", [&](const Site& s) { s.trust("acme.pub.pem"); s.put(s.package(), a); s.put(s.package() + ".sig", sigA); },
         State::Signed, {kAcme}},
        {"one byte of the package changed",
         [&](const Site& s) {
             s.trust("acme.pub.pem");
             s.put(s.package(), withOneByteChanged(a));
             s.put(s.package() + ".sig", sigA);
         },
         State::Refused, {"does not match the file", "trusted: " + kAcme}},
        {"the signature of another package",
         [&](const Site& s) {
             s.trust("acme.pub.pem");
             s.put(s.package(), a);
             s.put(s.package() + ".sig", fixture("pkg-b.bin.sig"));
         },
         State::Refused, {"does not match the file"}},
        {"a key not trusted, its public key beside the package",
         [&](const Site& s) {
             s.trust("acme.pub.pem");
             s.put(s.package(), a);
             s.put(s.package() + ".sig", fixture("pkg-a.bin.other.sig"));
             s.put(s.packages() + "/other.pub.pem", fixture("other.pub.pem"));
         },
         State::Refused, {"made by a key that is not trusted here: " + kOther}},
        {"a key not trusted and nowhere to be seen",
         [&](const Site& s) {
             s.trust("acme.pub.pem");
             s.put(s.package(), a);
             s.put(s.package() + ".sig", fixture("pkg-a.bin.other.sig"));
         },
         State::Refused, {"does not match the file", "or it was signed with a key that is not trusted"}},
        {"a trusted key beside the package is no untrusted signer",
         [&](const Site& s) {
             s.trust("acme.pub.pem");
             s.put(s.package(), withOneByteChanged(a));
             s.put(s.package() + ".sig", sigA);
             s.put(s.packages() + "/acme.pub.pem", fixture("acme.pub.pem"));
         },
         State::Refused, {"does not match the file"}},
        {".sig cut short",
         [&](const Site& s) {
             s.trust("acme.pub.pem");
             s.put(s.package(), a);
             s.put(s.package() + ".sig", sigA.substr(0, 40));
         },
         State::Refused, {"pkg.bin.sig is not a signature"}},
        {".sig empty",
         [&](const Site& s) {
             s.trust("acme.pub.pem");
             s.put(s.package(), a);
             s.put(s.package() + ".sig", "");
         },
         State::Refused, {"pkg.bin.sig is not a signature"}},
        {".sig garbage",
         [&](const Site& s) {
             s.trust("acme.pub.pem");
             s.put(s.package(), a);
             s.put(s.package() + ".sig", "-----BEGIN SIGNATURE-----\nnonsense\n");
         },
         State::Refused, {"pkg.bin.sig is not a signature"}},
        {".sig a folder",
         [&](const Site& s) {
             s.trust("acme.pub.pem");
             s.put(s.package(), a);
             fs::create_directory(s.package() + ".sig");
         },
         State::Refused, {"pkg.bin.sig is not a signature"}},
        {"a garbage key file beside the good one",
         [&](const Site& s) {
             s.trust("acme.pub.pem");
             s.put(s.keys() + "/broken.pem", "garbage\n");
             s.put(s.package(), a);
             s.put(s.package() + ".sig", sigA);
         },
         State::Signed, {kAcme}},
        {"a garbage key file alone",
         [&](const Site& s) {
             s.put(s.keys() + "/broken.pem", "garbage\n");
             s.put(s.package(), a);
             s.put(s.package() + ".sig", sigA);
         },
         State::Refused, {"no key is trusted here", "key files not used:", "broken.pem: not a PEM file"}},
        {"unsigned, no policy", [&](const Site& s) { s.trust("acme.pub.pem"); s.put(s.package(), a); },
         State::NotSigned, {}},
        {"unsigned, signed packages only",
         [&](const Site& s) {
             s.trust("acme.pub.pem");
             s.put(s.keys() + "/require-signed", "");
             s.put(s.package(), a);
         },
         State::Refused, {"not signed (there is no", "pkg.bin.sig", "only signed packages are accepted here",
                          "require-signed"}},
        {"signed, signed packages only",
         [&](const Site& s) {
             s.trust("acme.pub.pem");
             s.put(s.keys() + "/require-signed", "");
             s.put(s.package(), a);
             s.put(s.package() + ".sig", sigA);
         },
         State::Signed, {kAcme}},
        {"signed, but no key trusted at all",
         [&](const Site& s) { s.put(s.package(), a); s.put(s.package() + ".sig", sigA); },
         State::Refused, {"no key is trusted here", "trusted-keys"}},
    };
    for (const Case& c : cases) {
        Site site;
        c.arrange(site);
        const PackageSignature verdict = site.check();
        EXPECT_EQ(verdict.state, c.state) << c.what << ": " << verdict.reason;
        const std::string shown = verdict.signer + verdict.reason;
        for (const std::string& part : c.says) EXPECT_NE(shown.find(part), std::string::npos) << c.what << ": " << shown;
        EXPECT_EQ(verdict.reason.empty(), c.state != State::Refused) << c.what;
    }
}

TEST(TrustStore, KeysOfEveryFolderInOrderAndTheFirstPolicyFile) {
    test::TempDir temp("vurn_trust_");
    const std::string first = temp.path("first"), second = temp.path("second");
    fs::create_directories(first);
    fs::create_directories(second);
    test::writeFile(second + "/other.pub.pem", fixture("other.pub.pem"));
    test::writeFile(second + "/acme.PEM", fixture("acme.pub.pem"));
    test::writeFile(second + "/notes.txt", "not a key, not looked at");
    test::writeFile(second + "/" + kRequireSignedFile, "");
    const TrustStore store = loadTrustStore({temp.path("missing"), first, second});
    ASSERT_EQ(store.keys.size(), 2u);
    EXPECT_EQ(store.keys[0].name, "acme.PEM");
    EXPECT_EQ(store.keys[1].name, "other.pub.pem");
    EXPECT_EQ(store.signedOnlyBy, (fs::path(second) / kRequireSignedFile).string());
    EXPECT_TRUE(store.skipped.empty());
}

TEST(TrustStore, TrustOptionRefusesAMissingOrBrokenFile) {
    test::TempDir temp("vurn_trust_");
    TrustStore store;
    std::string error;
    EXPECT_FALSE(addTrustedKeyFile(store, temp.path("missing.pem"), error));
    EXPECT_NE(error.find("--trust"), std::string::npos) << error;
    EXPECT_NE(error.find("missing.pem: no such file"), std::string::npos) << error;
    EXPECT_FALSE(addTrustedKeyFile(store, temp.write("broken.pem", "garbage"), error));
    EXPECT_NE(error.find("broken.pem: not a PEM file"), std::string::npos) << error;
    EXPECT_FALSE(addTrustedKeyFile(store, test::fixturePath("p384.pub.pem"), error));
    EXPECT_TRUE(store.keys.empty());
    ASSERT_TRUE(addTrustedKeyFile(store, test::fixturePath("acme.pub.pem"), error)) << error;
    EXPECT_EQ(keyLabel(store.keys[0].name, store.keys[0].key), kAcme);
}

// The package reader sees the signature's verdict on the very bytes it
// reads; a refusal reaches the user as a bad package does and publishes no
// line.
class SignedLoad : public ::testing::Test {
protected:
    StartPackage start(const std::vector<std::string>& args) {
        messages_.clear();
        failures_.clear();
        LineList.reset();
        firmware_.setMessageSink([this](const std::string& m) { messages_.push_back(m); });
        return loadStartPackage(firmware_, args, [this](const std::string& m) { failures_.push_back(m); },
                                {site_.keys()});
    }

    Site site_;
    TFirmWare firmware_;
    std::vector<std::string> messages_, failures_;
};

TEST_F(SignedLoad, SignedPackageShowsItsSigner) {
    site_.trust("acme.pub.pem");
    site_.put(site_.package(), fixture("pkg-a.bin"));
    site_.put(site_.package() + ".sig", fixture("pkg-a.bin.sig"));
    const StartPackage start = this->start({"P=" + site_.package()});
    EXPECT_TRUE(start.usable);
    EXPECT_EQ(start.info.Signer, kAcme);
    EXPECT_EQ(start.packageNote, "signed by " + kAcme);
    ASSERT_NE(LineList, nullptr);
    EXPECT_EQ(LineList->size(), 2u);  // the data in one line, then the end record
    EXPECT_TRUE(messages_.empty());
}

TEST_F(SignedLoad, UnsignedPackageIsShownAsNotSigned) {
    site_.put(site_.package(), fixture("pkg-a.bin"));
    const StartPackage start = this->start({"P=" + site_.package()});
    EXPECT_TRUE(start.usable);
    EXPECT_EQ(start.info.Signer, "");
    EXPECT_EQ(start.packageNote, "not signed");
}

TEST_F(SignedLoad, RefusedSignatureEndsTheWizardLikeABadPackage) {
    site_.trust("acme.pub.pem");
    site_.put(site_.package(), withOneByteChanged(fixture("pkg-a.bin")));
    site_.put(site_.package() + ".sig", fixture("pkg-a.bin.sig"));
    const StartPackage start = this->start({"P=" + site_.package()});
    EXPECT_FALSE(start.usable);
    EXPECT_EQ(LineList, nullptr);
    ASSERT_EQ(messages_.size(), 1u);
    EXPECT_EQ(messages_[0].rfind(std::string(kInvalidPackageMessage) + "\nthe signature in ", 0), 0u) << messages_[0];
    EXPECT_NE(messages_[0].find("does not match the file"), std::string::npos) << messages_[0];
    EXPECT_TRUE(failures_.empty());
}

TEST_F(SignedLoad, PolicyRefusesAnUnsignedPackage) {
    site_.put(site_.keys() + "/require-signed", "");
    site_.put(site_.package(), fixture("pkg-a.bin"));
    EXPECT_FALSE(start({"P=" + site_.package()}).usable);
    ASSERT_EQ(messages_.size(), 1u);
    EXPECT_NE(messages_[0].find("only signed packages are accepted here"), std::string::npos) << messages_[0];
}

TEST_F(SignedLoad, BuiltInPackageIsTrustedAsTheProgramIs) {
    // Signed packages only, and no key at all: the built-in package still
    // loads, with no signature line.
    site_.put(site_.keys() + "/require-signed", "");
    const StartPackage start = this->start({});
    EXPECT_TRUE(start.usable);
    EXPECT_EQ(start.info.Source, 1);
    EXPECT_EQ(start.packageNote, "");
    EXPECT_TRUE(messages_.empty());
}

}  // namespace
}  // namespace vurn
