// The signature check itself: DER shapes, key files and signatures made by
// the openssl command-line tool.
#include <gtest/gtest.h>

#include "ecdsa_der.h"
#include "signature.h"
#include "trust_fixtures.h"

namespace vurn {
namespace {

using test::fixture;

TEST(EcdsaDer, OpensslSignaturesReadAsTwo32ByteIntegers) {
    // pkg-b's signature is 71 bytes: one of its integers needs no zero byte.
    for (const char* name : {"pkg-a.bin.sig", "pkg-b.bin.sig", "pkg-a.bin.other.sig"}) {
        const auto pair = readEcdsaDer(fixture(name));
        ASSERT_TRUE(pair) << name;
        EXPECT_EQ(pair->r.size(), 32u) << name;
        EXPECT_EQ(pair->s.size(), 32u) << name;
    }
    // r = 1, s = 0x80 (a zero byte keeps it positive): left-padded.
    const auto small = readEcdsaDer(std::string("\x30\x07\x02\x01\x01\x02\x02\x00\x80", 9));
    ASSERT_TRUE(small);
    EXPECT_EQ(small->r, std::string(31, '\0') + "\x01");
    EXPECT_EQ(small->s, std::string(31, '\0') + "\x80");
}

TEST(EcdsaDer, WhatIsNotASignature) {
    const std::string good = fixture("pkg-a.bin.sig");
    const struct {
        const char* what;
        std::string der;
    } cases[] = {
        {"empty", ""},
        {"cut short", good.substr(0, good.size() - 5)},
        {"a byte after the sequence", good + std::string(1, '\0')},
        {"text", "this is not a signature\n"},
        {"not a sequence", "\x31" + good.substr(1)},
        {"long length form", std::string("\x30\x81\x06\x02\x01\x01\x02\x01\x01", 9)},
        {"negative integer", std::string("\x30\x06\x02\x01\x81\x02\x01\x01", 8)},
        {"needless zero byte", std::string("\x30\x07\x02\x02\x00\x01\x02\x01\x01", 9)},
        {"one integer only", std::string("\x30\x03\x02\x01\x01", 5)},
        {"empty integer", std::string("\x30\x05\x02\x00\x02\x01\x01", 7)},
        {"33 significant bytes", "\x30\x26\x02\x21" + std::string(33, '\x01') + std::string("\x02\x01\x01", 3)},
    };
    for (const auto& c : cases) EXPECT_FALSE(readEcdsaDer(c.der)) << c.what;
}

TEST(PublicKeyFile, P256KeysAreReadWithTheFingerprintOfTheirDer) {
    for (const char* name : {"acme.pub.pem", "other.pub.pem"}) {
        std::string error;
        const auto key = readPublicKey(fixture(name), error);
        ASSERT_TRUE(key) << name << ": " << error;
        EXPECT_EQ(key->fingerprint, test::fixtureFingerprint(name)) << name;
        EXPECT_EQ(key->der.size(), 91u) << name;
    }
}

TEST(PublicKeyFile, EverythingElseIsRefusedSayingWhat) {
    const struct {
        const char* what;
        std::string pem;
        const char* says;
    } cases[] = {
        {"garbage", "\x01\x02 garbage bytes\n", "not a PEM file"},
        {"empty", "", "not a PEM file"},
        {"a private key", "-----BEGIN PRIVATE KEY-----\nMIGHAgEA\n-----END PRIVATE KEY-----\n", "a private key"},
        {"an EC private key", "-----BEGIN EC PRIVATE KEY-----\nMHcC\n-----END EC PRIVATE KEY-----\n", "private key"},
        {"a certificate", "-----BEGIN CERTIFICATE-----\nMIIB\n-----END CERTIFICATE-----\n",
         "a PEM CERTIFICATE, not a public key"},
        {"a label with control bytes", "-----BEGIN \x1b[2J-----\n", "not a PEM file"},
        {"base64 that does not decode", "-----BEGIN PUBLIC KEY-----\n!!!!\n-----END PUBLIC KEY-----\n",
         "not a PEM file"},
        {"base64 of no key", "-----BEGIN PUBLIC KEY-----\naGVsbG8gd29ybGQ=\n-----END PUBLIC KEY-----\n",
         "not a public key"},
        {"a P-384 key", fixture("p384.pub.pem"), "not an ECDSA P-256 key"},
        {"an RSA key", fixture("rsa.pub.pem"), "not an ECDSA P-256 key"},
        // Files in which a reader that looks for the first "-----BEGIN"
        // anywhere would find another key than openssl shows.
        {"a BEGIN line hidden in a comment before the key",
         "Comment: x-----BEGIN PUBLIC KEY-----\n" + fixture("acme.pub.pem"), "text before its \"-----BEGIN\" line"},
        {"a second key after the first", fixture("acme.pub.pem") + fixture("other.pub.pem"),
         "text after its \"-----END\" line"},
        {"a block of another label first", test::relabelledKey("other.pub.pem", "FOO") + fixture("acme.pub.pem"),
         "a PEM FOO, not a public key"},
        {"a header line inside the block",
         "-----BEGIN PUBLIC KEY-----\nProc-Type: 4,ENCRYPTED\n" + fixture("acme.pub.pem").substr(27),
         "inside its key is not base64"},
        {"no END line", fixture("acme.pub.pem").substr(0, 100), "no \"-----END PUBLIC KEY-----\" line"},
        {"a key in BER, not its one DER form", fixture("acme-ber.pub.pem"), "not a public key in its one DER form"},
    };
    for (const auto& c : cases) {
        std::string error;
        EXPECT_FALSE(readPublicKey(c.pem, error)) << c.what;
        EXPECT_NE(error.find(c.says), std::string::npos) << c.what << ": " << error;
    }
}

TEST(VerifySignature, OpensslSignaturesVerifyOnlyOverTheirBytesUnderTheirKey) {
    std::string error;
    const auto acme = readPublicKey(fixture("acme.pub.pem"), error);
    const auto other = readPublicKey(fixture("other.pub.pem"), error);
    ASSERT_TRUE(acme && other);
    const std::string a = fixture("pkg-a.bin"), b = fixture("pkg-b.bin");
    std::string changed = a;
    changed[changed.size() / 2] ^= 0x01;
    const struct {
        const char* what;
        const PublicKey& key;
        std::string data, signature;
        SignatureCheck expected;
    } cases[] = {
        {"a by acme", *acme, a, fixture("pkg-a.bin.sig"), SignatureCheck::Valid},
        {"b by acme", *acme, b, fixture("pkg-b.bin.sig"), SignatureCheck::Valid},
        {"a by other", *other, a, fixture("pkg-a.bin.other.sig"), SignatureCheck::Valid},
        {"one bit of a changed", *acme, changed, fixture("pkg-a.bin.sig"), SignatureCheck::Mismatch},
        {"b's signature on a", *acme, a, fixture("pkg-b.bin.sig"), SignatureCheck::Mismatch},
        {"the other key's signature", *acme, a, fixture("pkg-a.bin.other.sig"), SignatureCheck::Mismatch},
        {"r = s = 1", *acme, a, std::string("\x30\x06\x02\x01\x01\x02\x01\x01", 8), SignatureCheck::Mismatch},
        {"empty", *acme, a, "", SignatureCheck::NotASignature},
        {"garbage", *acme, a, "garbage", SignatureCheck::NotASignature},
    };
    for (const auto& c : cases) EXPECT_EQ(verifySignature(c.key, c.data, c.signature), c.expected) << c.what;
}

}  // namespace
}  // namespace vurn
