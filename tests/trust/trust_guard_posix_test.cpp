// Trusted keys and the policy where another user of the PC tries to change
// what is trusted: every case must end with no key of theirs trusted and no
// unsigned package let through that the site's policy would refuse. Some
// cases can only be set up as root (another user's file), others only as an
// ordinary user (root reads every folder); the table is meant to be run both
// ways, and a case that cannot be set up as this user says so and is skipped.
#include <gtest/gtest.h>

#include <sys/stat.h>
#include <unistd.h>

#include <filesystem>
#include <functional>

#include "package_signature.h"
#include "temp_dir.h"
#include "trust_fixtures.h"

namespace vurn {
namespace {

namespace fs = std::filesystem;
using test::fixture;
using State = PackageSignature::State;

constexpr uid_t kOtherUser = 65534;  // nobody

// Who the table must run as for a case to be set up. A case that doesn't match is reported and
// passed over, not failed.
enum class Needs { Anyone, Root, NotRoot };

// Giving a file to another user takes root, so a case that calls this either needs root or checks
// for it first.
void giveAway(const std::string& path) {
    if (::chown(path.c_str(), kOtherUser, kOtherUser) != 0) ADD_FAILURE() << "cannot give away " << path;
}

// A site folder, a user's own folder and a package folder in a scratch
// folder; the package signed by acme unless a case says otherwise.
class Place {
public:
    Place() {
        for (const std::string& folder : {site(), own(), packages()}) fs::create_directories(folder);
        // Sets mode 0755 whatever the folder was created with: others may enter and read, but only
        // the owner may write.
        fs::permissions(temp_.dir(), fs::perms::owner_all | fs::perms::group_read | fs::perms::group_exec |
                                         fs::perms::others_read | fs::perms::others_exec);
    }
    ~Place() {
        // Put back what a case took away, so the scratch folder can go.
        for (const std::string& folder : {temp_.path("parent"), site(), own()}) {
            // The parent folder comes first, since the site folder cannot be reached while its
            // parent has mode 0. The error code keeps a failure from throwing out of the
            // destructor, and temp_ is destroyed only after this body has run.
            std::error_code ec;
            fs::permissions(folder, fs::perms::owner_all, fs::perm_options::add, ec);
        }
    }
    // Lies one level deeper than the other folders, so a case can close the folder above it and
    // leave the rest reachable.
    std::string site() const { return temp_.path("parent") + "/site"; }
    std::string own() const { return temp_.path("own"); }
    std::string packages() const { return temp_.path("usb"); }
    std::string package() const { return packages() + "/pkg.bin"; }

    // The mode is set to 0644 so that the umask has no say. With umask 002 a new file would get
    // 0664, which is what the group-write case expects to be refused.
    std::string put(const std::string& path, const std::string& bytes) const {
        test::writeFile(path, bytes);
        ::chmod(path.c_str(), 0644);
        return path;
    }
    void trust(const std::string& folder, const std::string& key) const { put(folder + "/" + key, fixture(key)); }

    // The verdicts on pkg-a signed (with `signature`) and unsigned.
    std::pair<PackageSignature, PackageSignature> check(const std::vector<TrustFolder>& folders,
                                                        const std::string& signature = "pkg-a.bin.sig") const {
        // One store, loaded after the case has arranged its folders, serves both verdicts, so they
        // differ only by the signature.
        const TrustStore store = loadTrustStore(folders);
        put(package(), fixture("pkg-a.bin"));
        put(package() + ".sig", fixture(signature));
        const PackageSignature signedVerdict = checkPackageSignature(package(), fixture("pkg-a.bin"), store);
        // Only the signature goes. The package stays as it was, and the second verdict shows what
        // the policy does with an unsigned one.
        fs::remove(package() + ".sig");
        return {signedVerdict, checkPackageSignature(package(), fixture("pkg-a.bin"), store)};
    }

private:
    test::TempDir temp_{"vurn_guard_"};
};

// openssl reads acme's key from it; a reader that takes the first block
// after the first "-----BEGIN" anywhere takes other's.
std::string combinedKeyFile() {
    // The first marker stands in the middle of a line, and the block after it is labelled FOO at
    // both ends, so neither is a proper public key block. Acme's key follows under its own label.
    return "Comment: x-----BEGIN PUBLIC KEY-----\n" + test::relabelledKey("other.pub.pem", "FOO") +
           fixture("acme.pub.pem");
}

// The unsigned verdict tells two kinds of trouble apart. A bad key file costs only that key, so an
// unsigned package is still NotSigned. A folder that cannot be read or relied on leaves its policy
// unknown, so the unsigned package is Refused as well.
TEST(TrustGuard, NoOtherUserDecidesWhatIsTrusted) {
    const bool root = ::geteuid() == 0;
    struct Case {
        const char* what;
        Needs needs;
        // A std::function, not a plain function pointer, because the case of the site folder
        // captures root.
        std::function<std::vector<TrustFolder>(const Place&)> arrange;
        const char* signature;  // the .sig the signed package carries
        State whenSigned, whenUnsigned;
        // Each part is looked for in signer and reason joined together, so a case can name the key
        // that signed or the ground for refusal. An empty list checks nothing.
        std::vector<std::string> says;  // in the signed package's verdict
    };
    const Case cases[] = {
        {"an own folder with acme's key: taken as it is", Needs::Anyone,
         [](const Place& p) {
             p.trust(p.own(), "acme.pub.pem");
             return std::vector<TrustFolder>{p.own()};
         },
         "pkg-a.bin.sig", State::Signed, State::NotSigned, {"acme.pub.pem"}},
        {"a key file that shows acme's key to openssl and hides another", Needs::Anyone,
         [](const Place& p) {
             // The package carries other's signature, so a reader that picked up the hidden key
             // would answer Signed and fail the case.
             p.put(p.own() + "/acme.pub.pem", combinedKeyFile());
             return std::vector<TrustFolder>{p.own()};
         },
         "pkg-a.bin.other.sig", State::Refused, State::NotSigned, {"acme.pub.pem: not a PEM key file"}},
        {"a key with a foreign label", Needs::Anyone,
         [](const Place& p) {
             // The key itself is intact and matches the signature used here. Only its label can
             // get it refused.
             p.put(p.own() + "/other.pem", test::relabelledKey("other.pub.pem", "FOO"));
             return std::vector<TrustFolder>{p.own()};
         },
         "pkg-a.bin.other.sig", State::Refused, State::NotSigned, {"a PEM FOO, not a public key"}},
        {"a policy folder this user cannot read", Needs::NotRoot,
         [](const Place& p) {
             p.trust(p.own(), "acme.pub.pem");
             // Both files must be written before the folder loses its mode, as this user could not
             // create them afterwards.
             p.put(p.own() + "/require-signed", "");
             ::chmod(p.own().c_str(), 0);
             return std::vector<TrustFolder>{p.own()};
         },
         "pkg-a.bin.sig", State::Refused, State::Refused, {"cannot be read"}},
        {"a policy folder below a folder this user cannot enter", Needs::NotRoot,
         [](const Place& p) {
             // Nothing in this folder asks for signatures, but the loader cannot find that out, so
             // even the unsigned package must be refused.
             fs::create_directories(p.site());
             ::chmod(fs::path(p.site()).parent_path().c_str(), 0);
             return std::vector<TrustFolder>{p.site()};
         },
         "pkg-a.bin.sig", State::Refused, State::Refused, {"cannot be read"}},
        {"a dangling require-signed link", Needs::Anyone,
         [](const Place& p) {
             p.trust(p.own(), "acme.pub.pem");
             // The link's target does not exist, so a check that follows links would see no
             // policy. The link itself has to count: signed packages pass and unsigned ones are
             // refused.
             fs::create_symlink(p.own() + "/gone", p.own() + "/require-signed");
             return std::vector<TrustFolder>{p.own()};
         },
         "pkg-a.bin.sig", State::Signed, State::Refused, {}},
        {"a folder every user can write to", Needs::Anyone,
         [](const Place& p) {
             // Anyone could add a key here or take a policy file away, so the good key inside does
             // not count and both verdicts are Refused.
             p.trust(p.own(), "acme.pub.pem");
             ::chmod(p.own().c_str(), 0777);
             return std::vector<TrustFolder>{p.own()};
         },
         "pkg-a.bin.sig", State::Refused, State::Refused, {"every user can write to it"}},
        {"a key its group can write to", Needs::Anyone,
         [](const Place& p) {
             p.trust(p.own(), "acme.pub.pem");
             ::chmod((p.own() + "/acme.pub.pem").c_str(), 0664);
             return std::vector<TrustFolder>{p.own()};
         },
         "pkg-a.bin.sig", State::Refused, State::NotSigned, {"its group can write to it"}},
        {"a key owned by another user", Needs::Root,
         [](const Place& p) {
             p.trust(p.own(), "acme.pub.pem");
             // The uid in the expected text is kOtherUser written out, so the two must change
             // together.
             giveAway(p.own() + "/acme.pub.pem");
             return std::vector<TrustFolder>{p.own()};
         },
         "pkg-a.bin.sig", State::Refused, State::NotSigned, {"belongs to uid 65534"}},
        {"a site folder that is not root's", Needs::Anyone,
         [root](const Place& p) {
             p.trust(p.site(), "acme.pub.pem");
             // As root the new folder would belong to root and pass, so it is given away. An
             // ordinary user's folder already belongs to someone else than root, and the case
             // holds both ways.
             if (root) giveAway(p.site());
             return std::vector<TrustFolder>{{p.site(), TrustFolderKind::Site}};
         },
         "pkg-a.bin.sig", State::Refused, State::Refused, {"not to root"}},
        {"a key that is a link to a key elsewhere", Needs::Anyone,
         [](const Place& p) {
             // The link leads to the real acme key, which would verify the signature if the link
             // were followed.
             fs::create_symlink(test::fixturePath("acme.pub.pem"), p.own() + "/acme.pub.pem");
             return std::vector<TrustFolder>{p.own()};
         },
         "pkg-a.bin.sig", State::Refused, State::NotSigned, {"symbolic link"}},
        {"a folder that is a link to a folder elsewhere", Needs::Anyone,
         [](const Place& p) {
             p.trust(p.packages(), "acme.pub.pem");
             // The name must be free before the link can take it. The folder is still empty here,
             // which fs::remove needs.
             fs::remove(p.own());
             fs::create_directory_symlink(p.packages(), p.own());
             return std::vector<TrustFolder>{p.own()};
         },
         "pkg-a.bin.sig", State::Refused, State::Refused, {"symbolic link"}},
        {"system-keys-only: a user's own key adds nothing", Needs::Root,
         [](const Place& p) {
             p.put(p.site() + "/system-keys-only", "");
             // This key alone gives Signed in the first case. The marker in the site folder is
             // what makes it count for nothing.
             p.trust(p.own(), "acme.pub.pem");
             return std::vector<TrustFolder>{{p.site(), TrustFolderKind::Site}, p.own()};
         },
         "pkg-a.bin.sig", State::Refused, State::NotSigned, {"no key is trusted here"}},
        {"system-keys-only: the site's own keys count", Needs::Root,
         [](const Place& p) {
             p.put(p.site() + "/system-keys-only", "");
             // The counterpart of the case before: the same marker and key, but the key now lies
             // in the site folder.
             p.trust(p.site(), "acme.pub.pem");
             return std::vector<TrustFolder>{{p.site(), TrustFolderKind::Site}, p.own()};
         },
         "pkg-a.bin.sig", State::Signed, State::NotSigned, {"acme.pub.pem"}},
    };
    int skipped = 0;
    for (const Case& c : cases) {
        if ((c.needs == Needs::Root && !root) || (c.needs == Needs::NotRoot && root)) {
            // GTEST_SKIP would leave the whole test at the first such case, so the table prints
            // its own line and goes on.
            std::cout << "[ SKIPPED  ] " << c.what << (root ? ": needs an ordinary user" : ": needs root") << "\n";
            ++skipped;
            continue;
        }
        // A new scratch folder for each case, so no modes, links or keys carry over to the next.
        Place place;
        const std::vector<TrustFolder> folders = c.arrange(place);
        const auto [signedVerdict, unsignedVerdict] = place.check(folders, c.signature);
        EXPECT_EQ(signedVerdict.state, c.whenSigned) << c.what << ": " << signedVerdict.reason;
        EXPECT_EQ(unsignedVerdict.state, c.whenUnsigned) << c.what << ": " << unsignedVerdict.reason;
        const std::string shown = signedVerdict.signer + signedVerdict.reason;
        for (const std::string& part : c.says) EXPECT_NE(shown.find(part), std::string::npos) << c.what << ": " << shown;
    }
    if (skipped > 0) std::cout << "run this table as root and as an ordinary user to cover every case\n";
}

TEST(TrustGuard, TrustOptionAddsNothingWhereTheSiteKeepsItsKeysToItself) {
    if (::geteuid() != 0) GTEST_SKIP() << "a site folder must be root's";
    test::TempDir temp("vurn_guard_");
    const std::string site = temp.path("site");
    fs::create_directories(site);
    test::writeFile(site + "/system-keys-only", "");
    // The test runs as root, so the folder it just made is root's, as a site folder has to be.
    TrustStore store = loadTrustStore({{site, TrustFolderKind::Site}});
    std::string error;
    EXPECT_FALSE(addTrustedKeyFile(store, test::fixturePath("acme.pub.pem"), error));
    EXPECT_NE(error.find("only the administrator's keys count"), std::string::npos) << error;
    // The message must also name the marker file, so the user can see which folder set the rule.
    EXPECT_NE(error.find(site + "/system-keys-only"), std::string::npos) << error;
    // A refused key must not stay behind in the store, where later checks would use it.
    EXPECT_TRUE(store.keys.empty());
}

}  // namespace
}  // namespace vurn
