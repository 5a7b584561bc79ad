/*
 * Checks the verification of a file against a signature, the parsing of public key text and the
 * loading of stored update settings. The verification tests sign bytes in memory with a new key
 * pair, write bytes to a temporary folder and verify the file there. The settings test stores
 * values, loads them back and clears them at the end.
 */
#include "UpdateTestKit.h"

#include "update/Signature.h"
#include "update/UpdateSettings.h"

#include <gtest/gtest.h>

#include <QTemporaryDir>

#include <fstream>

namespace {

// The conversion keeps the bit pattern: a char of -1 becomes 0xFF.
std::vector<std::uint8_t> Bytes(const QByteArray& a)
{
    return std::vector<std::uint8_t>(a.begin(), a.end());
}

std::filesystem::path WriteFile(const QTemporaryDir& dir, const char* name, const QByteArray& bytes)
{
    const std::filesystem::path path = std::filesystem::path(dir.path().toStdString()) / name;
    // The unnamed stream is closed at the end of this statement, so the file is complete before
    // its path is returned.
    std::ofstream(path, std::ios::binary).write(bytes.constData(), bytes.size());
    return path;
}

TEST(Signature, GoodSignatureVerifies)
{
    const CTestKeyPair keys;
    QTemporaryDir dir;
    const QByteArray program = FakeSnapmendBytes();
    const auto path = WriteFile(dir, "snapmend", program);
    EXPECT_TRUE(VerifyFileSignature(path, Bytes(keys.Sign(program)), keys.Public()));
}

// Each case departs in one respect from the combination that verifies in the test above: the
// signature, the key or the file.
TEST(Signature, AnythingElseFails)
{
    const CTestKeyPair keys;
    const CTestKeyPair otherKeys;
    QTemporaryDir dir;
    const QByteArray program = FakeSnapmendBytes();
    const auto path = WriteFile(dir, "snapmend", program);
    const QByteArray good = keys.Sign(program);

    QByteArray flipped = good;
    // One flipped bit leaves the length right, so a check of the length alone would let this
    // through.
    flipped[10] = static_cast<char>(flipped[10] ^ 1);
    EXPECT_FALSE(VerifyFileSignature(path, Bytes(flipped), keys.Public())) << "damaged signature";
    // The length must be exact: neither a cut signature nor a good one with a byte after it may
    // pass.
    EXPECT_FALSE(VerifyFileSignature(path, Bytes(good.left(63)), keys.Public())) << "short signature";
    EXPECT_FALSE(VerifyFileSignature(path, Bytes(good + 'x'), keys.Public())) << "long signature";
    EXPECT_FALSE(VerifyFileSignature(path, {}, keys.Public())) << "no signature";
    EXPECT_FALSE(VerifyFileSignature(path, Bytes(good), otherKeys.Public())) << "another maker's key";
    EXPECT_FALSE(VerifyFileSignature(path, Bytes(otherKeys.Sign(program)), keys.Public())) << "signed by another";

    QByteArray changed = program;
    changed[changed.size() / 2] = static_cast<char>(changed[changed.size() / 2] ^ 0x40);
    EXPECT_FALSE(VerifyFileSignature(WriteFile(dir, "changed", changed), Bytes(good), keys.Public())) << "changed file";
    // Adding a char to a QByteArray appends it even when it is zero, so this file really is one
    // byte longer.
    EXPECT_FALSE(VerifyFileSignature(WriteFile(dir, "longer", program + '\0'), Bytes(good), keys.Public())) << "appended byte";
    EXPECT_FALSE(VerifyFileSignature(std::filesystem::path(dir.path().toStdString()) / "missing", Bytes(good), keys.Public()));
}

// 64 hex digits make 32 bytes, the first pair "44" giving byte 0 and the last pair "88" byte 31.
// White space around the digits is accepted; 63 digits, 66 digits, a letter outside hex and an
// empty text give no key.
TEST(Signature, PublicKeyText)
{
    const std::string hex = "4466ecce15348d4bc5f69ef974e5ffd47200d9b3d783d5e1d9e16141cae3a688";
    const auto key = ParsePublicKey(" " + hex + "\n");
    // Stops the test before an empty result is dereferenced below.
    ASSERT_TRUE(key);
    EXPECT_EQ((*key)[0], 0x44);
    EXPECT_EQ((*key)[31], 0x88);
    EXPECT_FALSE(ParsePublicKey(hex.substr(1)));
    EXPECT_FALSE(ParsePublicKey(hex + "00"));
    EXPECT_FALSE(ParsePublicKey("zz" + hex.substr(2)));
    EXPECT_FALSE(ParsePublicKey(""));
}

TEST(UpdateSettings, StoredValuesOverrideTheBuiltInOnes)
{
    const CTestKeyPair keys;
    WriteUpdateSettings(QStringLiteral("127.0.0.1"), 8123, keys.PublicHex());
    CUpdateSettings settings = CUpdateSettings::Load();
    EXPECT_EQ(settings.strHost, QStringLiteral("127.0.0.1"));
    EXPECT_EQ(settings.nPort, 8123);
    EXPECT_EQ(settings.publicKey, keys.Public());

    // Unusable values fall back to the built-in defaults.
    WriteUpdateSettings(QStringLiteral("  "), 70000, QStringLiteral("not a key"));
    settings = CUpdateSettings::Load();
    // Host and key are compared with BuiltIn() instead of literals, so changing those defaults
    // does not break the test; the port is pinned to 80.
    const CUpdateSettings builtIn = CUpdateSettings::BuiltIn();
    EXPECT_EQ(settings.strHost, builtIn.strHost);
    EXPECT_EQ(settings.nPort, 80);
    EXPECT_EQ(settings.publicKey, builtIn.publicKey);
    EXPECT_FALSE(builtIn.strHost.isEmpty());
    // The settings outlive this test, so they are removed for whatever runs next in the process.
    ClearUpdateSettings();
}

} // namespace
