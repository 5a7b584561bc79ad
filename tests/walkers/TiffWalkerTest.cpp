// TIFF and camera RAW: real TIFF files from ImageMagick (and exiftool for the camera
// makers), and files laid out byte by byte for the structures no tool writes on request.
#include <gtest/gtest.h>

#include "WalkerTestSupport.h"
#include "carving/Walkers.h"

namespace {

constexpr uint16_t TAG_WIDTH = 256;
constexpr uint16_t TAG_MAKE = 271;
constexpr uint16_t TAG_STRIP_OFFSETS = 273;
constexpr uint16_t TAG_STRIP_BYTE_COUNTS = 279;
constexpr uint16_t TAG_ARTIST = 315;
constexpr uint16_t TAG_SUB_IFDS = 330;
constexpr uint16_t TAG_JPEG_OFFSET = 513;
constexpr uint16_t TAG_JPEG_LENGTH = 514;

// ---- Real files ---------------------------------------------------------------------

struct TiffFixtureCase {
    const char* file;
    std::vector<int> rows;
    const char* type;   // nullptr: not found
};

class TiffFixture : public testing::TestWithParam<TiffFixtureCase> {};

TEST_P(TiffFixture, MeasuredAtItsFileSizeWithTheMakersText)
{
    const TiffFixtureCase& c = GetParam();
    const Bytes file = MediaFixture(c.file);
    CDriveImage image;
    const uint32_t unit = image.Place(file);
    image.AddNoise(16);
    auto driver = OpenDriveImage(image.Data(), {});
    for (int row : c.rows)
        driver->m_typeSelection.SetRow(row, true);
    const ProbeResult r = Probe(*driver, unit);
    if (c.type == nullptr) {
        EXPECT_FALSE(r.found);
        return;
    }
    ASSERT_TRUE(r.found);
    EXPECT_EQ(r.size, file.size());
    EXPECT_EQ(r.type, c.type);
}

INSTANTIATE_TEST_SUITE_P(
    ImageMagickAndExiftool, TiffFixture,
    testing::Values(TiffFixtureCase{"strips-le.tif", {ROW_TIF}, "TIF"},
                    TiffFixtureCase{"strips-be.tif", {ROW_TIF}, "TIF"},
                    TiffFixtureCase{"one-strip-le.tif", {ROW_TIF}, "TIF"},
                    TiffFixtureCase{"lzw-be.tif", {ROW_TIF}, "TIF"},
                    TiffFixtureCase{"multipage-le.tif", {ROW_TIF}, "TIF"},
                    TiffFixtureCase{"multipage-be.tif", {ROW_TIF}, "TIF"},
                    TiffFixtureCase{"nomake.tif", {ROW_TIF}, "TIF"},
                    TiffFixtureCase{"canon.tif", {ROW_CR2}, "CR2"},
                    TiffFixtureCase{"canon.tif", {ROW_TIF}, "TIF"},
                    TiffFixtureCase{"canon.tif", {ROW_NEF}, nullptr},
                    TiffFixtureCase{"nikon.tif", {ROW_NEF, ROW_TIF}, "NEF"},
                    TiffFixtureCase{"pentax.tif", {ROW_PEF}, "PEF"},
                    TiffFixtureCase{"olympus.tif", {ROW_ORF}, "ORF"},
                    TiffFixtureCase{"olympus.tif", {ROW_CR2, ROW_NEF, ROW_PEF}, nullptr},
                    // A plain TIFF needs the TIF row; the RAW rows alone do not find it.
                    TiffFixtureCase{"strips-le.tif", {ROW_CR2, ROW_NEF, ROW_PEF, ROW_ORF}, nullptr}));

TEST(TiffWalker, OlympusSignatureVariantIsLittleEndianTiff)
{
    // ORF files begin "IIRO" instead of "II*\0"; the rest is read as little-endian TIFF.
    Bytes file = MediaFixture("olympus.tif");
    PutText(file, 2, "RO");
    const ProbeResult r = ProbeAlone(file, {ROW_ORF});
    ASSERT_TRUE(r.found);
    EXPECT_EQ(r.size, file.size());
    EXPECT_EQ(r.type, "ORF");
}

TEST(TiffWalker, IfdPastTheEndOfTheVolumeIsNotFound)
{
    // ImageMagick writes the IFD after the pixels: cut the file before it.
    const Bytes whole = MediaFixture("strips-le.tif");
    const uint32_t ifd = whole[4] | whole[5] << 8 | whole[6] << 16 | whole[7] << 24;
    ASSERT_GT(ifd, 4096u);
    CDriveImage image;
    const uint32_t unit = image.Place(Bytes(whole.begin(), whole.begin() + 4096));
    auto driver = OpenDriveImage(image.Data(), {ROW_TIF});
    EXPECT_FALSE(Probe(*driver, unit).found);
}

// ---- The maker rule -----------------------------------------------------------------

struct MakerCase {
    const char* make;
    std::vector<int> rows;
    const char* type;
};

class MakerRule : public testing::TestWithParam<MakerCase> {};

TEST_P(MakerRule, FirstMakerWordDecides)
{
    const MakerCase& c = GetParam();
    CTypeSelection selection;
    selection.SetAll(false);
    for (int row : c.rows)
        selection.SetRow(row, true);
    EXPECT_EQ(ExtensionText(RawTypeFromMake(selection, c.make)), c.type);
}

INSTANTIATE_TEST_SUITE_P(
    Table, MakerRule,
    testing::Values(MakerCase{"CANON", {ROW_CR2}, "CR2"}, MakerCase{"CANON", {ROW_TIF}, "TIF"},
                    MakerCase{"NIKON CORPORATION", {ROW_NEF}, "NEF"},
                    MakerCase{"PENTAX CORPORATION", {ROW_PEF}, "PEF"},
                    MakerCase{"OLYMPUS IMAGING CORP.", {ROW_ORF}, "ORF"},
                    // NIKON comes before PENTAX in the rule: with its row off the text is TIF.
                    MakerCase{"PENTAX BY NIKON", {ROW_PEF, ROW_TIF}, "TIF"},
                    MakerCase{"CANON NIKON", {ROW_NEF}, "TIF"}, MakerCase{"SONY", {ROW_CR2, ROW_TIF}, "TIF"},
                    MakerCase{"", {ROW_CR2}, "TIF"}));

// ---- Byte-built files ---------------------------------------------------------------

// A walk that finds nothing, the find's size, or its type with the given rows.
ProbeResult ProbeTiff(const CTiffBuilder& tiff, std::initializer_list<int> rows = {ROW_TIF})
{
    return ProbeAlone(tiff.File(), rows);
}

// Entries of private tags with SHORT values in their value fields.
std::vector<TiffEntry> Filler(const CTiffBuilder& t, size_t count)
{
    std::vector<TiffEntry> entries;
    for (size_t i = 0; i < count; ++i)
        entries.push_back(t.Shorts(static_cast<uint16_t>(40000 + i), {16}));
    return entries;
}

TEST(TiffWalker, OneStripAfterTheIfd)
{
    // Ten entries at offset 8, one strip of 5,000 bytes at 200: 5,200 bytes.
    CTiffBuilder t(false);
    std::vector<TiffEntry> entries = Filler(t, 8);
    entries.push_back(t.Longs(TAG_STRIP_OFFSETS, {200}));
    entries.push_back(t.Longs(TAG_STRIP_BYTE_COUNTS, {5000}));
    t.SetFirstIfd(t.AddIfd(entries));
    ASSERT_EQ(t.File()[4], 8);
    t.ExtendTo(5200);
    const ProbeResult r = ProbeTiff(t);
    ASSERT_TRUE(r.found);
    EXPECT_EQ(r.size, 5200u);
    EXPECT_EQ(r.type, "TIF");
}

TEST(TiffWalker, BigEndianShortByteCountsOutOfLine)
{
    CTiffBuilder t(true);
    const std::vector<TiffEntry> entries = {t.Longs(TAG_STRIP_OFFSETS, {1000, 3000, 6000}),
                                            t.Shorts(TAG_STRIP_BYTE_COUNTS, {2000, 3000, 0x1234})};
    t.SetFirstIfd(t.AddIfd(entries));
    t.ExtendTo(6000 + 0x1234);
    const ProbeResult r = ProbeTiff(t);
    ASSERT_TRUE(r.found);
    EXPECT_EQ(r.size, 6000u + 0x1234);
}

TEST(TiffWalker, ShortArraysInTheValueField)
{
    // Two SHORT offsets fit the value field of a big-endian file: read as 16-bit values.
    CTiffBuilder t(true);
    const std::vector<TiffEntry> entries = {t.Shorts(TAG_STRIP_OFFSETS, {400, 900}),
                                            t.Shorts(TAG_STRIP_BYTE_COUNTS, {500, 700})};
    t.SetFirstIfd(t.AddIfd(entries));
    t.ExtendTo(1600);
    const ProbeResult r = ProbeTiff(t);
    ASSERT_TRUE(r.found);
    EXPECT_EQ(r.size, 1600u);
}

TEST(TiffWalker, ByteArraysAreReadAsBytes)
{
    CTiffBuilder t(false);
    const std::vector<TiffEntry> entries = {t.Longs(TAG_STRIP_OFFSETS, {100, 200, 300, 400, 500}),
                                            t.Bytes8(TAG_STRIP_BYTE_COUNTS, {10, 20, 30, 40, 250})};
    t.SetFirstIfd(t.AddIfd(entries));
    t.ExtendTo(750);
    const ProbeResult r = ProbeTiff(t);
    ASSERT_TRUE(r.found);
    EXPECT_EQ(r.size, 750u);
}

TEST(TiffWalker, RationalStripArraysAreNotFound)
{
    CTiffBuilder t(false);
    TiffEntry lengths = t.Longs(TAG_STRIP_BYTE_COUNTS, {100, 0}, 5);   // one RATIONAL
    lengths.count = 1;
    const std::vector<TiffEntry> entries = {t.Longs(TAG_STRIP_OFFSETS, {100}), lengths};
    t.SetFirstIfd(t.AddIfd(entries));
    t.ExtendTo(400);
    EXPECT_FALSE(ProbeTiff(t).found);
}

TEST(TiffWalker, EmbeddedJpegCountsLikeAStrip)
{
    CTiffBuilder t(false);
    const std::vector<TiffEntry> entries = {t.Longs(TAG_JPEG_OFFSET, {2048}), t.Longs(TAG_JPEG_LENGTH, {4000})};
    t.SetFirstIfd(t.AddIfd(entries));
    t.ExtendTo(6048);
    const ProbeResult r = ProbeTiff(t);
    ASSERT_TRUE(r.found);
    EXPECT_EQ(r.size, 6048u);
}

TEST(TiffWalker, OutOfLineValuesAndIfdsCountToo)
{
    // No strips at all: the end of the Artist text, which lies after the IFD.
    CTiffBuilder t(false);
    const uint32_t ifd = t.AddIfd({t.Shorts(TAG_WIDTH, {1})});
    t.SetFirstIfd(ifd);
    const uint32_t second = t.AddIfd({t.Ascii(TAG_ARTIST, "A rather long artist name")});
    t.SetNextIfd(ifd, second);
    const ProbeResult r = ProbeTiff(t);
    ASSERT_TRUE(r.found);
    EXPECT_EQ(r.size, second + 2 + 12 + 4);   // the second IFD ends the file
}

TEST(TiffWalker, OffsetsWithoutByteCountsAreNotFound)
{
    CTiffBuilder t(false);
    t.SetFirstIfd(t.AddIfd({t.Longs(TAG_STRIP_OFFSETS, {100})}));
    t.ExtendTo(300);
    EXPECT_FALSE(ProbeTiff(t).found);
}

TEST(TiffWalker, IfdEntryCountLimit)
{
    for (const size_t count : {size_t{512}, size_t{513}}) {
        CTiffBuilder t(false);
        t.SetFirstIfd(t.AddIfd(Filler(t, count)));
        const ProbeResult r = ProbeTiff(t);
        EXPECT_EQ(r.found, count == 512) << count << " entries";
        if (r.found) {
            EXPECT_EQ(r.size, t.Size());
        }
    }
}

TEST(TiffWalker, MakeOfFourBytesOrFewerIsIgnored)
{
    CTiffBuilder t(false);
    t.SetFirstIfd(t.AddIfd({t.Ascii(TAG_MAKE, "CAN")}));
    EXPECT_EQ(ProbeTiff(t, {ROW_TIF, ROW_CR2}).type, "TIF");
    EXPECT_FALSE(ProbeTiff(t, {ROW_CR2}).found);
}

TEST(TiffWalker, OnlyTheFirst32BytesOfTheMakeAreRead)
{
    CTiffBuilder t(false);
    t.SetFirstIfd(t.AddIfd({t.Ascii(TAG_MAKE, std::string(32, 'x') + "CANON")}));
    EXPECT_EQ(ProbeTiff(t, {ROW_TIF, ROW_CR2}).type, "TIF");
}

TEST(TiffWalker, LowerCaseMakeIsRecognised)
{
    CTiffBuilder t(true);
    t.SetFirstIfd(t.AddIfd({t.Ascii(TAG_MAKE, "Pentax")}));
    const ProbeResult r = ProbeTiff(t, {ROW_PEF});
    ASSERT_TRUE(r.found);
    EXPECT_EQ(r.type, "PEF");
}

TEST(TiffWalker, FourLetterTextInABigEndianValueFieldIsData)
{
    // "XYZ\0" read as a big-endian number is above 0x20000000; it is data, not an offset.
    CTiffBuilder t(true);
    const std::vector<TiffEntry> entries = {t.Ascii(TAG_ARTIST, "XYZ"), t.Longs(TAG_STRIP_OFFSETS, {300}),
                                            t.Longs(TAG_STRIP_BYTE_COUNTS, {700})};
    t.SetFirstIfd(t.AddIfd(entries));
    t.ExtendTo(1000);
    const ProbeResult r = ProbeTiff(t);
    ASSERT_TRUE(r.found);
    EXPECT_EQ(r.size, 1000u);
}

TEST(TiffWalker, UnknownFieldTypesAreSkipped)
{
    CTiffBuilder t(false);
    const std::vector<TiffEntry> entries = {t.Raw(TAG_STRIP_OFFSETS, 99, 0xFFFFFFFF, 0xFFFFFFFF),
                                            t.Longs(TAG_STRIP_OFFSETS, {100}), t.Longs(TAG_STRIP_BYTE_COUNTS, {50})};
    t.SetFirstIfd(t.AddIfd(entries));
    t.ExtendTo(150);
    const ProbeResult r = ProbeTiff(t);
    ASSERT_TRUE(r.found);
    EXPECT_EQ(r.size, t.Size());
}

// ---- Nikon sub-IFDs -----------------------------------------------------------------

struct NefLayout {
    CTiffBuilder tiff{false};
    uint32_t rawEnd = 0;      // end of the raw strip in the last sub-IFD
    uint32_t ifd1End = 0;     // end of the strip of IFD1 of the main chain
};

// IFD0 (Make, SubIFDs) -> IFD1 of the main chain with a strip far out; sub-IFDs with a
// small preview strip and the raw strip.
NefLayout BuildNef(uint16_t subIfdType, bool twoSubIfds)
{
    NefLayout nef;
    CTiffBuilder& t = nef.tiff;
    const uint32_t preview = t.AddIfd({t.Longs(TAG_STRIP_OFFSETS, {20000}), t.Longs(TAG_STRIP_BYTE_COUNTS, {100})});
    const uint32_t raw = t.AddIfd({t.Longs(TAG_STRIP_OFFSETS, {4000}), t.Longs(TAG_STRIP_BYTE_COUNTS, {6000})});
    const uint32_t ifd1 = t.AddIfd({t.Longs(TAG_STRIP_OFFSETS, {30000}), t.Longs(TAG_STRIP_BYTE_COUNTS, {500})});
    TiffEntry subIfds = twoSubIfds ? t.Longs(TAG_SUB_IFDS, {preview, raw}, subIfdType)
                                   : t.Longs(TAG_SUB_IFDS, {raw}, subIfdType);
    t.SetFirstIfd(t.AddIfd({t.Ascii(TAG_MAKE, "NIKON CORPORATION"), subIfds}, ifd1));
    nef.rawEnd = 10000;
    nef.ifd1End = 30500;
    t.ExtendTo(nef.ifd1End);
    return nef;
}

TEST(TiffWalker, NefContinuesWithTheLastSubIfdInsteadOfIfd1)
{
    const NefLayout nef = BuildNef(4, true);
    const ProbeResult r = ProbeTiff(nef.tiff, {ROW_NEF});
    ASSERT_TRUE(r.found);
    EXPECT_EQ(r.type, "NEF");
    EXPECT_EQ(r.size, nef.rawEnd);
}

TEST(TiffWalker, NefWithASingleSubIfdInTheValueField)
{
    const NefLayout nef = BuildNef(4, false);
    const ProbeResult r = ProbeTiff(nef.tiff, {ROW_NEF});
    ASSERT_TRUE(r.found);
    EXPECT_EQ(r.size, nef.rawEnd);
}

TEST(TiffWalker, SubIfdsOfTheIfdFieldTypeAreFollowed)
{
    const NefLayout nef = BuildNef(13, true);
    const ProbeResult r = ProbeTiff(nef.tiff, {ROW_NEF});
    ASSERT_TRUE(r.found);
    EXPECT_EQ(r.size, nef.rawEnd);
}

TEST(TiffWalker, SubIfdsAreIgnoredWhenTheTextIsNotNef)
{
    // With the NEF row off the maker rule gives TIF, so the main chain goes on to IFD1.
    const NefLayout nef = BuildNef(4, true);
    const ProbeResult r = ProbeTiff(nef.tiff, {ROW_TIF});
    ASSERT_TRUE(r.found);
    EXPECT_EQ(r.type, "TIF");
    EXPECT_EQ(r.size, nef.ifd1End);
}

// ---- Damaged and hostile structures -------------------------------------------------

TEST(TiffWalker, IfdChainThatPointsToItselfEndsThere)
{
    CTiffBuilder t(false);
    const uint32_t ifd = t.AddIfd({t.Longs(TAG_STRIP_OFFSETS, {8}), t.Longs(TAG_STRIP_BYTE_COUNTS, {10})});
    t.SetFirstIfd(ifd);
    t.SetNextIfd(ifd, ifd);
    const ProbeResult r = ProbeTiff(t);
    ASSERT_TRUE(r.found);
    EXPECT_EQ(r.size, t.Size());
}

TEST(TiffWalker, IfdChainThatLeadsBackEndsThere)
{
    CTiffBuilder t(true);
    const uint32_t first = t.AddIfd({t.Longs(TAG_STRIP_OFFSETS, {8}), t.Longs(TAG_STRIP_BYTE_COUNTS, {10})});
    const uint32_t second = t.AddIfd({t.Longs(TAG_STRIP_OFFSETS, {8}), t.Longs(TAG_STRIP_BYTE_COUNTS, {20})}, first);
    t.SetFirstIfd(first);
    t.SetNextIfd(first, second);
    const ProbeResult r = ProbeTiff(t);
    ASSERT_TRUE(r.found);
    EXPECT_EQ(r.size, t.Size());
}

TEST(TiffWalker, NefSubIfdThatLeadsBackEndsThere)
{
    // IFD0 lists itself as its only sub-IFD. The layout does not depend on the value
    // field, so a first build tells where IFD0 lands.
    auto build = [](uint32_t subIfd) {
        CTiffBuilder t(false);
        t.SetFirstIfd(t.AddIfd({t.Ascii(TAG_MAKE, "NIKON CORPORATION"), t.Raw(TAG_SUB_IFDS, 4, 1, subIfd)}));
        return t;
    };
    const CTiffBuilder probe = build(0);
    const uint32_t ifd0 = probe.File()[4] | probe.File()[5] << 8;
    const CTiffBuilder t = build(ifd0);
    const ProbeResult r = ProbeTiff(t, {ROW_NEF});
    ASSERT_TRUE(r.found);
    EXPECT_EQ(r.type, "NEF");
    EXPECT_EQ(r.size, t.Size());
}

TEST(TiffWalker, EndlessChainOfNewIfdsIsNotFound)
{
    // Every IFD is new (no loop) and empty: the walk gives up after a bounded number.
    CTiffBuilder t(false);
    uint32_t previous = t.AddIfd({});
    t.SetFirstIfd(previous);
    for (int i = 0; i < 9000; ++i) {
        const uint32_t next = t.AddIfd({});
        t.SetNextIfd(previous, next);
        previous = next;
    }
    EXPECT_FALSE(ProbeTiff(t).found);
}

struct HostileCase {
    const char* name;
    TiffEntry (*entry)(const CTiffBuilder&);
};

class HostileEntry : public testing::TestWithParam<HostileCase> {};

TEST_P(HostileEntry, IsNotFound)
{
    CTiffBuilder t(false);
    const std::vector<TiffEntry> entries = {GetParam().entry(t), t.Longs(TAG_STRIP_BYTE_COUNTS, {10})};
    t.SetFirstIfd(t.AddIfd(entries));
    t.ExtendTo(2048);
    EXPECT_FALSE(ProbeTiff(t).found);
}

INSTANTIATE_TEST_SUITE_P(
    Table, HostileEntry,
    testing::Values(
        HostileCase{"CountNear4G", [](const CTiffBuilder& t) { return t.Raw(TAG_STRIP_OFFSETS, 4, 0xFFFFFFF0, 64); }},
        HostileCase{"CountJustAboveLimit",
                    [](const CTiffBuilder& t) { return t.Raw(TAG_STRIP_OFFSETS, 1, 0x20000001, 64); }},
        HostileCase{"OffsetNear4G", [](const CTiffBuilder& t) { return t.Raw(TAG_STRIP_OFFSETS, 4, 1, 0xFFFFFFF0); }},
        HostileCase{"OutOfLineOffsetNear4G",
                    [](const CTiffBuilder& t) { return t.Raw(TAG_STRIP_OFFSETS, 4, 2, 0xFFFFFFF0); }},
        HostileCase{"DataEndPastLimit",
                    [](const CTiffBuilder& t) { return t.Raw(TAG_STRIP_OFFSETS, 4, 0x8000000, 0x1000000); }},
        HostileCase{"StripEndPastLimit",
                    [](const CTiffBuilder& t) { return t.Longs(TAG_STRIP_OFFSETS, {0x1FFFFFFF}); }},
        HostileCase{"DoubleArrayAt8Bytes",
                    [](const CTiffBuilder& t) { return t.Raw(TAG_STRIP_OFFSETS, 12, 1, 64); }}),
    [](const testing::TestParamInfo<HostileCase>& info) { return info.param.name; });

TEST(TiffWalker, StripOffsetPlusLengthDoesNotWrap)
{
    CTiffBuilder t(true);
    t.SetFirstIfd(t.AddIfd({t.Longs(TAG_STRIP_OFFSETS, {0xFFFFFF00}), t.Longs(TAG_STRIP_BYTE_COUNTS, {0x200})}));
    t.ExtendTo(1024);
    EXPECT_FALSE(ProbeTiff(t).found);
}

TEST(TiffWalker, FirstIfdOffsetNear4GIsNotFound)
{
    CTiffBuilder t(false);
    t.AddIfd({});
    t.SetFirstIfd(0xFFFFFFF8);
    EXPECT_FALSE(ProbeTiff(t).found);
}

TEST(TiffWalker, HugeArrayIsNotReadIntoMemory)
{
    // 100 million LONG offsets and lengths (400 MB each) that would fit under the size
    // limit: the walker refuses them instead of reading them.
    CTiffBuilder t(false);
    t.SetFirstIfd(t.AddIfd({t.Raw(TAG_STRIP_OFFSETS, 4, 100000000, 1024),
                            t.Raw(TAG_STRIP_BYTE_COUNTS, 4, 100000000, 1024)}));
    t.ExtendTo(4096);
    EXPECT_FALSE(ProbeTiff(t).found);
}

}  // namespace
