/*
 * Checks the profile reader: a text is parsed, or a file loaded, and values are then looked up by
 * section and key. The table runs one lookup over many small texts, with a marker as the default
 * that tells a missing key from an empty value. Separate tests cover the cutting of long values,
 * the listing of a whole section and a file that cannot be loaded.
 */
#include "update/ProfileFile.h"

#include <gtest/gtest.h>

#include <string>
#include <utility>
#include <vector>

namespace {

struct ProfileCase {
    const char* name;
    std::string text;
    std::string section;
    std::string key;
    std::string expected; // "<default>" when the default must come back
};

class ProfileLookup : public ::testing::TestWithParam<ProfileCase> {};

TEST_P(ProfileLookup, FollowsTheProfileRules)
{
    const ProfileCase& c = GetParam();
    CProfileFile profile;
    profile.Parse(c.text);
    // 260 is larger than any value in the table, so cutting plays no part here.
    EXPECT_EQ(profile.GetString(c.section, c.key, "<default>", 260), c.expected);
}

// Puts the byte order mark FF FE in front and a zero byte after each character, which is correct
// UTF-16 only for ASCII input.
std::string Utf16Le(const std::string& ascii)
{
    std::string out("\xFF\xFE", 2);
    for (const char c : ascii) {
        out += c;
        out += '\0';
    }
    return out;
}

const std::string kUtf16List = Utf16Le("[Snapmend]\r\nVERSION=1.9\r\n");

// Section and key names match in any case, and blanks around names and values are dropped. A pair
// of quotes is removed and keeps the blanks inside it, while a lone quote stays. In "first section
// wins" the second [Snapmend] is not searched, so its VERSION is not found and the default comes
// back.
INSTANTIATE_TEST_SUITE_P(
    Table, ProfileLookup,
    ::testing::Values(
        ProfileCase{"plain", "[Snapmend]\nVERSION=1.870\n", "Snapmend", "VERSION", "1.870"},
        ProfileCase{"crlf", "[Snapmend]\r\nVERSION=1.870\r\nFILE0=/a/b\r\n", "Snapmend", "FILE0", "/a/b"},
        ProfileCase{"case", "[SNAPMEND]\nversion=2\n", "Snapmend", "VERSION", "2"},
        ProfileCase{"blanks", "  [ Snapmend ]  \n  VERSION  =  1.9  \n", "Snapmend", "VERSION", "1.9"},
        ProfileCase{"quotes", "[Snapmend]\nFILE0=\" /x y \"\n", "Snapmend", "FILE0", " /x y "},
        ProfileCase{"one quote", "[Snapmend]\nFILE0=\"/x\n", "Snapmend", "FILE0", "\"/x"},
        ProfileCase{"empty value", "[Snapmend]\nFILE1=\n", "Snapmend", "FILE1", ""},
        ProfileCase{"no section", "VERSION=1.9\n", "Snapmend", "VERSION", "<default>"},
        ProfileCase{"other section", "[Other]\nVERSION=1.9\n", "Snapmend", "VERSION", "<default>"},
        ProfileCase{"error page", "<html><body>Not Found</body></html>", "Snapmend", "VERSION", "<default>"},
        ProfileCase{"first key wins", "[Snapmend]\nVERSION=1\nVERSION=2\n", "Snapmend", "VERSION", "1"},
        ProfileCase{"first section wins", "[Snapmend]\nA=1\n[Snapmend]\nVERSION=2\n", "Snapmend", "VERSION", "<default>"},
        ProfileCase{"utf8 bom", "\xEF\xBB\xBF[Snapmend]\nVERSION=1.9\n", "Snapmend", "VERSION", "1.9"},
        ProfileCase{"utf16", kUtf16List, "Snapmend", "VERSION", "1.9"},
        ProfileCase{"no newline at end", "[Snapmend]\nVERSION=3", "Snapmend", "VERSION", "3"},
        ProfileCase{"equals in value", "[Snapmend]\nFILE0=/a=b\n", "Snapmend", "FILE0", "/a=b"}),
    [](const ::testing::TestParamInfo<ProfileCase>& info) {
        // googletest allows only letters, digits and underscores here, so "one quote" becomes
        // one_quote. Row names must still differ after this replacement.
        std::string name = info.param.name;
        for (char& c : name) {
            // The cast is needed because isalnum is undefined for negative char values.
            if (!std::isalnum(static_cast<unsigned char>(c)))
                c = '_';
        }
        return name;
    });

// The size counts a terminating zero, as in a C buffer: 4 leaves three characters, "1.8", and 1
// leaves none. The default is cut the same way, from "1.000" to "1.0".
TEST(ProfileFile, ValueIsCutLikeAFixedBuffer)
{
    CProfileFile profile;
    profile.Parse("[Snapmend]\nVERSION=1.870000000\n");
    EXPECT_EQ(profile.GetString("Snapmend", "VERSION", "", 4), "1.8");
    EXPECT_EQ(profile.GetString("Snapmend", "VERSION", "", 1), "");
    EXPECT_EQ(profile.GetString("Snapmend", "MISSING", "1.000", 4), "1.0");
}

// Of the first [String] section only B=1 and A=2 remain: the comment gives no pair, b=3 repeats B,
// and =4 has no key. The later [string] section is not merged in, so C is absent.
TEST(ProfileFile, SectionListsTheFirstOfEachKeyInFileOrder)
{
    CProfileFile profile;
    profile.Parse("[Other]\nA=x\n[String]\n; B=comment\nB=1\nA=2\nb=3\n=4\n[string]\nC=5\n");
    const std::vector<std::pair<std::string, std::string>> expected = {{"B", "1"}, {"A", "2"}};
    EXPECT_EQ(profile.GetSection("STRING"), expected);
    EXPECT_TRUE(profile.GetSection("Missing").empty());
}

// After a failed Load the object can still be asked and answers like an empty profile.
TEST(ProfileFile, MissingFileGivesDefaults)
{
    CProfileFile profile;
    EXPECT_FALSE(profile.Load("/nonexistent/snapmend_update.ini"));
    EXPECT_EQ(profile.GetString("Snapmend", "VERSION", "1.000", 64), "1.000");
}

} // namespace
