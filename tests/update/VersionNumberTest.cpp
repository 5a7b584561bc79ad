/*
 * Checks that versions are compared as decimal numbers read from the start of the text, not as
 * dotted parts. One table drives IsNewer with local and server texts; a second test looks at
 * ParseVersionNumber directly.
 */
#include "update/VersionNumber.h"

#include <gtest/gtest.h>

#include <string>

namespace {

struct VersionCase {
    std::string local;
    std::string server;
    bool newer;
};

class VersionCompare : public ::testing::TestWithParam<VersionCase> {};

TEST_P(VersionCompare, NumbersNotComponents)
{
    const VersionCase& c = GetParam();
    // The rows have no names, so both texts are added to the failure message.
    EXPECT_EQ(UpdateVersion::IsNewer(c.local, c.server), c.newer) << c.local << " vs " << c.server;
}

// 1.100 reads as 1.1 and is older than 1.86, while 1.87.2 stops at the second dot and reads as
// 1.87. Text without a number counts as 0, so "garbage" against "0" is a tie and not newer.
INSTANTIATE_TEST_SUITE_P(Table, VersionCompare,
                         ::testing::Values(VersionCase{"1.860", "1.86", false}, VersionCase{"1.860", "1.870", true},
                                           VersionCase{"1.860", "1.9", true}, VersionCase{"1.860", "1.100", false},
                                           VersionCase{"1.860", "1.860", false}, VersionCase{"1.860", "1.8601", true},
                                           VersionCase{"1.860", "2", true}, VersionCase{"1.860", "1.000", false},
                                           VersionCase{"1.860", " 1.87 beta", true},
                                           VersionCase{"1.860", "abc", false}, VersionCase{"1.860", "", false},
                                           VersionCase{"1.860", "1.87.2", true}, VersionCase{"", "0.5", true},
                                           VersionCase{"garbage", "0", false},
                                           VersionCase{"1.860", "-5", false}));

TEST(VersionNumber, ReadsTheLeadingNumberOnly)
{
    EXPECT_DOUBLE_EQ(UpdateVersion::ParseVersionNumber("1.860"), 1.86);
    EXPECT_DOUBLE_EQ(UpdateVersion::ParseVersionNumber("\t 2.5xyz"), 2.5);
    EXPECT_DOUBLE_EQ(UpdateVersion::ParseVersionNumber(".5"), 0.5);
    // The exponent is not taken, so a list cannot claim a huge version this way.
    EXPECT_DOUBLE_EQ(UpdateVersion::ParseVersionNumber("1e9"), 1.0);
    EXPECT_DOUBLE_EQ(UpdateVersion::ParseVersionNumber("nan"), 0.0);
    EXPECT_DOUBLE_EQ(UpdateVersion::ParseVersionNumber("inf"), 0.0);
    EXPECT_DOUBLE_EQ(UpdateVersion::ParseVersionNumber("."), 0.0);
}

} // namespace
