// vurnpack keygen, sign and verify, and their agreement with the openssl
// command-line tool in both directions.
#include <sys/stat.h>

#include <gtest/gtest.h>

#include <cstdlib>
#include <functional>
#include <filesystem>
#include <sstream>

#include "child_process.h"
#include "files.h"
#include "temp_dir.h"
#include "vurnpack_cli.h"

namespace vurn {
namespace {

namespace fs = std::filesystem;
using namespace std::chrono_literals;

const char* const kOpenssl = "/usr/bin/openssl";
const char* const kHex = ":10000000000102030405060708090A0B0C0D0E0F78\n:00000001FF\n";

class VurnpackSigning : public ::testing::Test {
protected:
    void SetUp() override {
        // The user's trusted-keys folder lies in the scratch folder, so keys
        // of the machine's own user cannot change an answer.
        for (const char* name : {"HOME", "XDG_CONFIG_HOME"})
            if (const char* value = std::getenv(name)) saved_.emplace_back(name, value);
        ::setenv("HOME", temp_.dir().c_str(), 1);
        ::unsetenv("XDG_CONFIG_HOME");
        ASSERT_EQ(run({"build", "--version", "1.25", "--build-time", "86400", "--seed", "7",
                       temp_.write("small.hex", kHex), "-o", path("small.bin")}),
                  0)
            << err_.str();
    }
    void TearDown() override {
        ::unsetenv("HOME");
        for (const auto& [name, value] : saved_) ::setenv(name.c_str(), value.c_str(), 1);
    }

    std::string path(const std::string& name) const { return temp_.path(name); }
    int run(const std::vector<std::string>& args) {
        out_.str("");
        err_.str("");
        return runVurnpack(args, out_, err_);
    }
    // The openssl tool's exit code; its output in `openssl.out`.
    int openssl(const std::vector<std::string>& args) {
        std::vector<std::string> argv{kOpenssl};
        argv.insert(argv.end(), args.begin(), args.end());
        test::ChildProcess child(argv, path("openssl.out"));
        return child.wait(60s).value_or(-1);
    }

    test::TempDir temp_{"vurn_sign_"};
    std::ostringstream out_, err_;
    std::vector<std::pair<std::string, std::string>> saved_;
};

TEST_F(VurnpackSigning, KeygenWritesThePrivateKeyForItsOwnerOnlyAndNeverOverwrites) {
    const mode_t umaskBefore = ::umask(0);  // even a umask that takes nothing away
    const int rc = run({"keygen", path("acme")});
    ::umask(umaskBefore);
    ASSERT_EQ(rc, 0) << err_.str();
    struct stat info{};
    ASSERT_EQ(::stat(path("acme.pem").c_str(), &info), 0);
    EXPECT_EQ(info.st_mode & 0777, 0600u);
    EXPECT_EQ(test::readFile(path("acme.pem")).rfind("-----BEGIN PRIVATE KEY-----", 0), 0u);
    EXPECT_EQ(test::readFile(path("acme.pub.pem")).rfind("-----BEGIN PUBLIC KEY-----", 0), 0u);
    EXPECT_NE(out_.str().find("acme.pub.pem ("), std::string::npos) << out_.str();

    const std::string key = test::readFile(path("acme.pem"));
    EXPECT_EQ(run({"keygen", path("acme")}), 2);
    EXPECT_NE(err_.str().find("exists already"), std::string::npos) << err_.str();
    EXPECT_EQ(test::readFile(path("acme.pem")), key);

    // A link planted under the name is not written through.
    fs::create_symlink(path("elsewhere.pem"), path("planted.pem"));
    EXPECT_EQ(run({"keygen", path("planted")}), 2);
    EXPECT_FALSE(fs::exists(path("elsewhere.pem")));
}

TEST_F(VurnpackSigning, OpensslVerifiesWhatVurnpackSigns) {
    ASSERT_EQ(run({"keygen", path("acme")}), 0) << err_.str();
    ASSERT_EQ(run({"sign", "--key", path("acme.pem"), path("small.bin")}), 0) << err_.str();
    EXPECT_EQ(openssl({"dgst", "-sha256", "-verify", path("acme.pub.pem"), "-signature", path("small.bin.sig"),
                       path("small.bin")}),
              0)
        << test::readFile(path("openssl.out"));
    EXPECT_NE(test::readFile(path("openssl.out")).find("Verified OK"), std::string::npos);
    EXPECT_EQ(run({"verify", "--trust", path("acme.pub.pem"), path("small.bin")}), 0) << err_.str();
    EXPECT_NE(out_.str().find("small.bin: signed by acme.pub.pem ("), std::string::npos) << out_.str();
}

TEST_F(VurnpackSigning, VurnpackVerifiesWhatOpensslSignsAndSignsWithOpensslKeys) {
    ASSERT_EQ(openssl({"genpkey", "-algorithm", "EC", "-pkeyopt", "ec_paramgen_curve:P-256", "-out", path("v.pem")}), 0);
    ASSERT_EQ(openssl({"pkey", "-in", path("v.pem"), "-pubout", "-out", path("v.pub.pem")}), 0);
    ASSERT_EQ(openssl({"dgst", "-sha256", "-sign", path("v.pem"), "-out", path("small.bin.sig"), path("small.bin")}), 0);
    EXPECT_EQ(run({"verify", "--trust", path("v.pub.pem"), path("small.bin")}), 0) << err_.str();
    // The key openssl made signs in vurnpack too, and openssl agrees.
    fs::remove(path("small.bin.sig"));
    ASSERT_EQ(run({"sign", "--key", path("v.pem"), path("small.bin")}), 0) << err_.str();
    EXPECT_EQ(openssl({"dgst", "-sha256", "-verify", path("v.pub.pem"), "-signature", path("small.bin.sig"),
                       path("small.bin")}),
              0);
    // So does a key in the older "EC PRIVATE KEY" form.
    ASSERT_EQ(openssl({"ec", "-in", path("v.pem"), "-out", path("v-sec1.pem")}), 0);
    ASSERT_EQ(run({"sign", "--key", path("v-sec1.pem"), path("small.bin")}), 0) << err_.str();
    EXPECT_EQ(run({"verify", "--trust", path("v.pub.pem"), path("small.bin")}), 0) << err_.str();
}

TEST_F(VurnpackSigning, VerifyAndSignSayWhyNot) {
    ASSERT_EQ(run({"keygen", path("acme")}), 0);
    ASSERT_EQ(openssl({"genpkey", "-algorithm", "EC", "-pkeyopt", "ec_paramgen_curve:P-384", "-out", path("p384.pem")}),
              0);
    const std::string trust = path("acme.pub.pem"), pkg = path("small.bin");
    const struct {
        const char* what;
        std::function<void()> arrange;
        std::vector<std::string> args;
        int exitCode;
        const char* says;  // on stdout or stderr
    } cases[] = {
        {"unsigned", [] {}, {"verify", "--trust", trust, pkg}, 1, "small.bin: not signed"},
        {"changed after signing",
         [&] {
             fs::copy_file(pkg, path("changed.bin"));
             ASSERT_EQ(run({"sign", "--key", path("acme.pem"), path("changed.bin")}), 0);
             test::writeFile(path("changed.bin"), test::readFile(pkg) + "x");
         },
         {"verify", "--trust", trust, path("changed.bin")}, 1, "does not match the file"},
        // The public key lies beside the package, so it can be named.
        {"signed by a key that is not trusted", [&] { ASSERT_EQ(run({"sign", "--key", path("acme.pem"), pkg}), 0); },
         {"verify", pkg}, 1, "made by a key that is not trusted here: acme.pub.pem ("},
        {"--trust naming no file", [] {}, {"verify", "--trust", path("missing.pem"), pkg}, 2,
         "missing.pem: no such file"},
        {"--trust naming the private key", [] {}, {"verify", "--trust", path("acme.pem"), pkg}, 2, "a private key"},
        {"no package", [] {}, {"verify", "--trust", trust, path("none.bin")}, 2, "no such file"},
        {"signing what is no package", [] {}, {"sign", "--key", path("acme.pem"), path("small.hex")}, 1,
         "is not a firmware package; nothing signed"},
        {"signing with a P-384 key", [] {}, {"sign", "--key", path("p384.pem"), pkg}, 1, "not an ECDSA P-256 key"},
        {"signing with a public key", [] {}, {"sign", "--key", trust, pkg}, 1, "not a PEM private key"},
        {"signing with no key", [] {}, {"sign", pkg}, 2, "sign needs --key"},
    };
    for (const auto& c : cases) {
        c.arrange();
        EXPECT_EQ(run(c.args), c.exitCode) << c.what << "\n" << out_.str() << err_.str();
        EXPECT_NE((out_.str() + err_.str()).find(c.says), std::string::npos) << c.what << "\n" << out_.str() << err_.str();
    }
    EXPECT_FALSE(fs::exists(path("small.hex.sig")));
}

}  // namespace
}  // namespace vurn
