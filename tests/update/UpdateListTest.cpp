// The update list's reading and checks, without a server: what the update check and
// Upkeeper believe of a list, and what they refuse.
#include "update/Sha256.h"
#include "update/UpdateList.h"

#include <gtest/gtest.h>
#include <sodium.h>

#include <optional>
#include <string>
#include <vector>

namespace {

// Holds an Ed25519 key pair made afresh for each object, so two CKeys objects never share a key
// and a signature by one must fail against the other.
class CKeys {
public:
    CKeys()
    {
        // sodium_init gives 0 the first time and 1 when the library is already set up, so later
        // objects pass this test too. Only a negative result leaves both keys zeroed.
        if (sodium_init() >= 0)
            crypto_sign_keypair(m_public.data(), m_secret);
    }
    std::vector<std::uint8_t> Sign(const std::string& message) const
    {
        // A detached signature has a fixed length, so the buffer is sized up front and the length
        // output is declined with nullptr.
        std::vector<std::uint8_t> signature(crypto_sign_BYTES);
        crypto_sign_detached(signature.data(), nullptr, reinterpret_cast<const unsigned char*>(message.data()),
                             message.size(), m_secret);
        return signature;
    }
    const PublicKey& Public() const { return m_public; }

private:
    PublicKey m_public{};
    unsigned char m_secret[crypto_sign_SECRETKEYBYTES] = {};
};

// The hashed text is 13 bytes long (7 + 1 + 5), which is why the sizes below say 13. Change the
// text and both must change.
const std::string kProgramHash = Sha256Hex(Sha256Of("program bytes"));

// fileLines is appended as it is, so the caller supplies the line ends.
std::string ListWith(const std::string& version, const std::string& fileLines)
{
    return "[Snapmend]\r\nVERSION=" + version + "\r\n" + fileLines;
}

// Built from kProgramHash, so it must stay below it: globals in one file are initialised from top
// to bottom.
const std::string kFile0 = "FILE0=/update_v1/snapmend\r\nFILE0_SIZE=13\r\nFILE0_SHA256=" + kProgramHash + "\r\n";

} // namespace

TEST(Sha256Test, KnownDigestAndHexText)
{
    EXPECT_EQ(Sha256Hex(Sha256Of("abc")), "ba7816bf8f01cfea414140de5dae2223b00361a396177a9cb410ff61f20015ad");
    // Feeding "a" and then "bc" must give the digest of "abc": where the data is split between
    // calls must not matter.
    CSha256 pieces;
    pieces.Add("a", 1);
    pieces.Add("bc", 2);
    EXPECT_EQ(pieces.Finish(), Sha256Of("abc"));
    const auto parsed = ParseSha256("BA7816BF8F01CFEA414140DE5DAE2223B00361A396177A9CB410FF61F20015AD");
    ASSERT_TRUE(parsed.has_value());
    EXPECT_EQ(*parsed, Sha256Of("abc"));
}

struct FileKeyCase {
    const char* name;
    std::optional<std::string> sizeValue;     // absent: no key
    std::optional<std::string> sha256Value;
    bool hasChecksum;
};

class UpdateListFileKeys : public ::testing::TestWithParam<FileKeyCase> {};

// The keys are written in mixed case and with spaces around the equals sign, after a heading with
// other line ends, so the accepted rows also prove that the reader tolerates this.
TEST_P(UpdateListFileKeys, SizeAndSha256MustBeExact)
{
    const FileKeyCase& c = GetParam();
    std::string lines = "FILE0=/update_v1/snapmend\n";
    if (c.sizeValue)
        lines += "file0_size = " + *c.sizeValue + "\n";
    if (c.sha256Value)
        lines += "File0_Sha256=" + *c.sha256Value + "\n";
    const CUpdateList list = CUpdateList::Parse(ListWith("1.870", lines));
    // A bad size or hash does not drop the file from the list. It stays as an entry without a
    // checksum, which CheckUpdateList can then refuse.
    ASSERT_EQ(list.files.size(), 1u);
    EXPECT_EQ(list.files[0].HasChecksum(), c.hasChecksum);
    // The optionals are read only for rows that expect a checksum; in the others they may be
    // empty.
    if (c.hasChecksum) {
        EXPECT_EQ(*list.files[0].size, 13u);
        EXPECT_EQ(*list.files[0].sha256, *ParseSha256(kProgramHash));
    }
}

// Made by a lambda so that the constant can be computed once. The cast to unsigned char is needed
// because toupper is undefined for negative values.
const std::string kUpperHash = [] {
    std::string upper = kProgramHash;
    for (char& c : upper)
        c = char(std::toupper(static_cast<unsigned char>(c)));
    return upper;
}();

// Each refused row spoils one key. 1073741825 is one more than 2 to the 30th, and the row of
// twenty nines exceeds what 64 bits can hold. The short hash has 63 digits; the next row brings it
// back to 64 with a "g", so length alone cannot reject it.
INSTANTIATE_TEST_SUITE_P(
    Table, UpdateListFileKeys,
    ::testing::Values(FileKeyCase{"both", "13", kProgramHash, true},
                      FileKeyCase{"upper_case_hex", "13", kUpperHash, true},
                      FileKeyCase{"quoted", "\"13\"", "\"" + kProgramHash + "\"", true},
                      FileKeyCase{"no_size", std::nullopt, kProgramHash, false},
                      FileKeyCase{"no_sha256", "13", std::nullopt, false},
                      FileKeyCase{"negative_size", "-13", kProgramHash, false},
                      FileKeyCase{"size_with_text", "13 bytes", kProgramHash, false},
                      FileKeyCase{"size_beyond_what_is_verified", "1073741825", kProgramHash, false},
                      FileKeyCase{"size_overflowing", "99999999999999999999", kProgramHash, false},
                      FileKeyCase{"sha256_short", "13", kProgramHash.substr(0, 63), false},
                      FileKeyCase{"sha256_not_hex", "13", kProgramHash.substr(0, 63) + "g", false}),
    [](const auto& info) { return std::string(info.param.name); });

TEST(UpdateListTest, OldKeysReadAsBefore)
{
    // VERSION defaults to 1.000; FILE keys end at the first absent or empty one.
    EXPECT_EQ(CUpdateList::Parse("").strVersion, "1.000");
    EXPECT_EQ(CUpdateList::Parse("[Other]\nVERSION=9\n").strVersion, "1.000");
    // FILE1 stands only in the repeated section. Merging the two sections would give three files,
    // and skipping the gap would give two; one file shows that neither happens. The lower-case
    // section name and the spaces around the version are accepted.
    const CUpdateList list =
        CUpdateList::Parse("[snapmend]\n version = 1.9 \nFILE0=/a\nFILE2=/c\n[Snapmend]\nFILE1=/b\n");
    EXPECT_EQ(list.strVersion, "1.9");
    ASSERT_EQ(list.files.size(), 1u);
    EXPECT_EQ(list.files[0].strServerPath, "/a");
    EXPECT_FALSE(list.files[0].HasChecksum());
}

struct VerdictCase {
    const char* name;
    std::string list;
    std::string signedBytes;   // empty: the list itself
    bool otherKey;
    const char* localVersion;
    UpdateListVerdict verdict;
};

class UpdateListChecks : public ::testing::TestWithParam<VerdictCase> {};

TEST_P(UpdateListChecks, SignatureVersionAndChecksums)
{
    const VerdictCase& c = GetParam();
    // Checking uses keys.Public() in every row; otherKey changes only who signs.
    const CKeys keys, other;
    const std::vector<std::uint8_t> signature =
        (c.otherKey ? other : keys).Sign(c.signedBytes.empty() ? c.list : c.signedBytes);
    CUpdateList list;
    // A marker value that no list contains, so a write to the output can be detected.
    list.strVersion = "untouched";
    EXPECT_EQ(CheckUpdateList(c.list, signature, keys.Public(), c.localVersion, &list), c.verdict);
    if (c.verdict == UpdateListVerdict::BadSignature)
        EXPECT_EQ(list.strVersion, "untouched");   // nothing of an unsigned list is read
    else
        EXPECT_EQ(list.strVersion, CUpdateList::Parse(c.list).strVersion);
}

// Versions compare as decimal numbers: 1.86 equals 1.860, and 1.100 is 1.1, so it is older. The
// list without VERSION falls back to 1.000. In the last row FILE0 is complete, yet one file
// without a checksum is enough to refuse the whole list. The changed list is signed without its
// file lines and then presented with them.
INSTANTIATE_TEST_SUITE_P(
    Table, UpdateListChecks,
    ::testing::Values(
        VerdictCase{"accepted", ListWith("1.870", kFile0), "", false, "1.860", UpdateListVerdict::Accepted},
        VerdictCase{"no_files", ListWith("1.870", ""), "", false, "1.860", UpdateListVerdict::Accepted},
        VerdictCase{"other_key", ListWith("1.870", kFile0), "", true, "1.860", UpdateListVerdict::BadSignature},
        VerdictCase{"changed_after_signing", ListWith("1.870", kFile0), ListWith("1.870", ""), false, "1.860",
                    UpdateListVerdict::BadSignature},
        VerdictCase{"same_version", ListWith("1.86", kFile0), "", false, "1.860", UpdateListVerdict::NotNewer},
        VerdictCase{"older_version", ListWith("1.850", kFile0), "", false, "1.860", UpdateListVerdict::NotNewer},
        VerdictCase{"older_by_number", ListWith("1.100", kFile0), "", false, "1.860", UpdateListVerdict::NotNewer},
        VerdictCase{"no_version", "[Snapmend]\n" + kFile0, "", false, "1.860", UpdateListVerdict::NotNewer},
        VerdictCase{"old_style_list", ListWith("1.870", "FILE0=/update_v1/snapmend\r\n"), "", false, "1.860",
                    UpdateListVerdict::FileWithoutChecksum},
        VerdictCase{"second_file_without", ListWith("1.870", kFile0 + "FILE1=/update_v1/upkeeper\r\n"), "", false,
                    "1.860", UpdateListVerdict::FileWithoutChecksum}),
    [](const auto& info) { return std::string(info.param.name); });

TEST(UpdateListTest, SignatureOfTheWrongLengthIsRefused)
{
    const CKeys keys;
    const std::string list = ListWith("1.870", kFile0);
    std::vector<std::uint8_t> signature = keys.Sign(list);
    // One byte short, with the rest still genuine, so the length itself has to be checked. The
    // empty signature below covers the other extreme.
    signature.pop_back();
    EXPECT_EQ(CheckUpdateList(list, signature, keys.Public(), "1.860", nullptr), UpdateListVerdict::BadSignature);
    EXPECT_EQ(CheckUpdateList(list, {}, keys.Public(), "1.860", nullptr), UpdateListVerdict::BadSignature);
}
