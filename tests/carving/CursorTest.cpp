// The carving cursor over a raw driver on a memory image of 512-byte units.
#include <gtest/gtest.h>

#include <algorithm>

#include <cstring>
#include <string>

#include "CarvingTestSupport.h"
#include "platform/MemoryDevice.h"
#include "platform/ReadAheadDevice.h"

namespace {

constexpr uint32_t S = CDriveImage::kUnitBytes;
constexpr uint32_t kFirst = 2;   // the raw driver sweeps from unit 2
constexpr uint32_t kLast = 9;

// Units 2..9 with bytes that differ from unit to unit and within a unit, none of them
// beginning with a signature.
Bytes PatternedImage()
{
    CDriveImage image;
    for (uint32_t u = kFirst; u <= kLast; ++u) {
        Bytes unit(S);
        for (uint32_t o = 0; o < S; ++o)
            unit[o] = static_cast<uint8_t>((u * 37 + o * 7 + o / 256) & 0x7F);
        image.Place(unit);
    }
    return image.Data();
}

struct Position {
    uint32_t unit;
    uint32_t offset;
};

class CursorTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        m_image = PatternedImage();
        m_driver = OpenDriveImageAllTypes(m_image, ImageReading::ReadAhead);
        m_cursor = std::make_unique<CCarvingCursor>(*m_driver);
        ASSERT_EQ(m_driver->m_nFirstUnit, kFirst);
        ASSERT_EQ(m_driver->m_nLastUnit, kLast);
    }

    // Puts the cursor at byte `offset` of `unit` the way a walker gets there.
    void PlaceCursor(uint32_t unit, uint32_t offset)
    {
        ASSERT_TRUE(m_cursor->SeekUnit(unit));
        ASSERT_EQ(m_cursor->SkipBytes(offset), offset);
    }

    void ExpectCursorAt(uint32_t unit, uint32_t offset)
    {
        EXPECT_EQ(m_cursor->Unit(), unit);
        EXPECT_EQ(m_cursor->Offset(), offset);
        // The unit data are the bytes of the unit the cursor stands on.
        ASSERT_NE(m_cursor->UnitData(), nullptr);
        EXPECT_EQ(Bytes(m_cursor->UnitData(), m_cursor->UnitData() + S), ImageRange(m_image, unit, 0, S))
            << "data of unit " << unit;
    }

    Bytes m_image;
    std::unique_ptr<CVirtualDriver> m_driver;
    std::unique_ptr<CCarvingCursor> m_cursor;
};

TEST_F(CursorTest, SeekUnitLoadsUnitsInsideTheRangeOnly)
{
    EXPECT_TRUE(m_cursor->SeekUnit(5));
    ExpectCursorAt(5, 0);
    EXPECT_TRUE(m_cursor->SeekUnit(kLast));
    EXPECT_FALSE(m_cursor->SeekUnit(kFirst - 1));
    EXPECT_FALSE(m_cursor->SeekUnit(kLast + 1));
    EXPECT_FALSE(m_cursor->SeekUnit(0xFFFFFFFF));
}

struct ReadCase {
    const char* name;
    Position start;
    uint32_t length;
    bool succeeds;
    Position end;
};

std::ostream& operator<<(std::ostream& out, const ReadCase& c)
{
    return out << c.name;
}

class CursorReadTest : public CursorTest, public ::testing::WithParamInterface<ReadCase> {};

TEST_P(CursorReadTest, CopiesTheBytesAndMovesOn)
{
    const ReadCase& c = GetParam();
    PlaceCursor(c.start.unit, c.start.offset);
    Bytes out(c.length, 0xEE);
    const uint32_t result = m_cursor->ReadBytes(out.data(), c.length);
    if (!c.succeeds) {
        EXPECT_EQ(result, 0u);
        return;
    }
    EXPECT_EQ(result, c.length);
    EXPECT_EQ(out, ImageRange(m_image, c.start.unit, c.start.offset, c.length));
    ExpectCursorAt(c.end.unit, c.end.offset);
}

const ReadCase kReads[] = {
    {"InsideOneUnit", {2, 10}, 100, true, {2, 110}},
    {"AcrossOneBoundary", {2, 500}, 30, true, {3, 18}},
    {"AcrossSeveralUnits", {2, 100}, 1500, true, {5, 64}},
    {"EndingAtAUnitEndLoadsTheNextUnit", {2, 12}, 500, true, {3, 0}},
    {"TwoWholeUnits", {4, 0}, 2 * S, true, {6, 0}},
    {"OneByteBeforeTheVolumeEnd", {8, 256}, 767, true, {9, 511}},
    {"UpToTheVolumeEndFails", {8, 256}, 768, false, {}},
    {"WholeLastUnitFails", {9, 0}, S, false, {}},
    {"PastTheVolumeEndFails", {9, 100}, 1000, false, {}},
};

INSTANTIATE_TEST_SUITE_P(Reads, CursorReadTest, ::testing::ValuesIn(kReads),
                         [](const auto& info) { return std::string(info.param.name); });

struct SkipCase {
    const char* name;
    Position start;
    uint32_t count;
    bool succeeds;
    Position end;
};

std::ostream& operator<<(std::ostream& out, const SkipCase& c)
{
    return out << c.name;
}

class CursorSkipTest : public CursorTest, public ::testing::WithParamInterface<SkipCase> {};

TEST_P(CursorSkipTest, MovesTheCursor)
{
    const SkipCase& c = GetParam();
    PlaceCursor(c.start.unit, c.start.offset);
    const int64_t result = m_cursor->SkipBytes(c.count);
    if (!c.succeeds) {
        EXPECT_EQ(result, -1);
        return;
    }
    EXPECT_EQ(result, static_cast<int64_t>(c.count));
    ExpectCursorAt(c.end.unit, c.end.offset);
}

const SkipCase kSkips[] = {
    {"InsideOneUnit", {2, 0}, 100, true, {2, 100}},
    {"Nothing", {3, 7}, 0, true, {3, 7}},
    {"ToTheLastByteOfTheUnit", {2, 0}, S - 1, true, {2, S - 1}},
    {"OntoAUnitBoundary", {2, 0}, S, true, {3, 0}},
    {"SeveralUnits", {2, 400}, 1000, true, {4, 376}},
    {"ToTheLastByteOfTheVolume", {9, 0}, S - 1, true, {9, S - 1}},
    {"ToTheEndOfTheLastUnitFails", {9, 0}, S, false, {}},
    {"FarPastTheVolumeFails", {2, 0}, 0xFFFFFFFF, false, {}},
};

INSTANTIATE_TEST_SUITE_P(Skips, CursorSkipTest, ::testing::ValuesIn(kSkips),
                         [](const auto& info) { return std::string(info.param.name); });

TEST_F(CursorTest, PositionsBeyondTheLastUnitNumberDoNotWrapAround)
{
    // Wrapping 32-bit arithmetic would land on unit 2, which loads.
    m_cursor->Place(0xFFFFFFFD, 0);
    EXPECT_EQ(m_cursor->SkipBytes(5 * S), -1);
    EXPECT_GE(m_cursor->Unit(), 0xFFFFFFFDu);

    m_cursor->Place(0xFFFFFFFF, S - 4);
    uint8_t out[8];
    EXPECT_EQ(m_cursor->ReadBytes(out, sizeof out), 0u);
    EXPECT_EQ(m_cursor->Unit(), 0xFFFFFFFFu);

    const uint8_t pattern[2] = {0xAB, 0xCD};
    m_cursor->Place(0xFFFFFFFF, 0);
    EXPECT_EQ(m_cursor->FindPattern(pattern, 2), -1);
    EXPECT_EQ(m_cursor->Unit(), 0xFFFFFFFFu);
}

// With read-ahead (units in place) and without (units read into the unit buffer).
class CursorFailureTest : public ::testing::TestWithParam<bool> {};

// An unreadable unit reads as zeros: a walker passes through it (skipping, searching),
// but a field read from it fails, and no find begins in it.
TEST_P(CursorFailureTest, AnUnreadableUnitIsPassedAsZerosButItsFieldsFail)
{
    const Bytes image = PatternedImage();
    auto memory = std::make_shared<CMemoryDevice>(image);
    auto failing = std::make_shared<CFailingRangeDevice>(memory);
    failing->FailRange(5 * S, S);
    DevicePtr device = failing;
    if (GetParam())
        device = std::make_shared<CReadAheadDevice>(failing, 4096, 4);
    CVirtualDriver driver;
    DriveInfo info;
    info.totalSectors = static_cast<uint32_t>(image.size() / S);
    ASSERT_TRUE(driver.AttachPhysicalDrive(device, info));
    ASSERT_TRUE(driver.Open(DRIVE_FIXED, "failing", true));
    // An end marker two units past the unreadable one.
    const uint64_t marker = driver.UnitByteOffset(7) + 10;
    memory->Bytes()[marker] = 0xAB;
    memory->Bytes()[marker + 1] = 0xCD;
    CCarvingCursor cursor(driver);

    Bytes out(3 * S);
    ASSERT_TRUE(cursor.SeekUnit(3));
    EXPECT_EQ(cursor.ReadBytes(out.data(), 2 * S), 2 * S);   // units 3 and 4; unit 5 loads as zeros
    ASSERT_TRUE(cursor.SeekUnit(3));
    EXPECT_EQ(cursor.ReadBytes(out.data(), 3 * S), 0u);       // a field that reaches into unit 5
    ASSERT_TRUE(cursor.SeekUnit(4));
    EXPECT_EQ(cursor.SkipBytes(S + 10), S + 10);               // data skipped by length
    EXPECT_EQ(cursor.ReadBytes(out.data(), 1), 0u);
    ASSERT_TRUE(cursor.SeekUnit(5));
    EXPECT_TRUE(std::all_of(cursor.UnitData(), cursor.UnitData() + S, [](uint8_t b) { return b == 0; }));
    EXPECT_FALSE(cursor.ProbeUnit(5));
    ASSERT_TRUE(cursor.SeekUnit(3));
    const uint8_t pattern[2] = {0xAB, 0xCD};
    EXPECT_EQ(cursor.FindPattern(pattern, 2), int64_t(4 * S + 12));   // searched through unit 5
    EXPECT_EQ(driver.KnownUnreadableBytes(driver.UnitByteOffset(3), 5 * S), S);
}

INSTANTIATE_TEST_SUITE_P(Devices, CursorFailureTest, ::testing::Bool(),
                         [](const auto& info) { return info.param ? "ReadAhead" : "Direct"; });

// ---- FindPattern -------------------------------------------------------------------

const uint8_t kPattern[3] = {0xAB, 0xCD, 0xEF};

// Units 2..15 of zeros, with the pattern and signatures written in by the tests.
class FindPatternTest : public ::testing::Test {
protected:
    FindPatternTest() { m_image.AddUnits(14); }

    void Write(uint32_t unit, uint32_t offset, const Bytes& bytes)
    {
        std::memcpy(m_image.Data().data() + unit * S + offset, bytes.data(), bytes.size());
    }
    void WritePattern(uint32_t unit, uint32_t offset) { Write(unit, offset, Bytes(kPattern, kPattern + 3)); }

    int64_t Search(uint32_t unit, uint32_t offset)
    {
        m_driver = OpenDriveImageAllTypes(m_image.Data(), ImageReading::ReadAhead);
        m_cursor = std::make_unique<CCarvingCursor>(*m_driver);
        EXPECT_TRUE(m_cursor->SeekUnit(unit));
        EXPECT_EQ(m_cursor->SkipBytes(offset), offset);
        return m_cursor->FindPattern(kPattern, sizeof kPattern);
    }

    CDriveImage m_image;
    std::unique_ptr<CVirtualDriver> m_driver;
    std::unique_ptr<CCarvingCursor> m_cursor;
};

TEST_F(FindPatternTest, CountsFromTheCursorToTheEndOfTheOccurrence)
{
    WritePattern(2, 100);
    EXPECT_EQ(Search(2, 10), 93);
    EXPECT_EQ(m_cursor->Unit(), 2u);
    EXPECT_EQ(m_cursor->Offset(), 103u);
}

TEST_F(FindPatternTest, OccurrenceBeforeTheCursorIsNotSeen)
{
    WritePattern(2, 100);
    WritePattern(4, 20);
    EXPECT_EQ(Search(2, 101), (S - 101) + S + 23);
    EXPECT_EQ(m_cursor->Unit(), 4u);
    EXPECT_EQ(m_cursor->Offset(), 23u);
}

TEST_F(FindPatternTest, OccurrenceEndingAtAUnitEndLeavesTheCursorThere)
{
    WritePattern(3, S - 3);
    Write(4, 0, {0x42});
    EXPECT_EQ(Search(2, 0), 2 * S);
    EXPECT_EQ(m_cursor->Unit(), 3u);
    EXPECT_EQ(m_cursor->Offset(), S);
    uint8_t next = 0;
    ASSERT_EQ(m_cursor->ReadBytes(&next, 1), 1u);
    EXPECT_EQ(next, 0x42);
}

// An occurrence that starts in one unit and ends in the next (a later one is there too).
struct SplitCase {
    const char* name;
    uint32_t bytesInFirstUnit;   // of the 3-byte pattern, at the end of unit 3
    Position cursor;             // where the search starts
    int64_t result;              // counted from the cursor
    Position end;
};

std::ostream& operator<<(std::ostream& out, const SplitCase& c)
{
    return out << c.name;
}

class SplitOccurrenceTest : public FindPatternTest, public ::testing::WithParamInterface<SplitCase> {};

TEST_P(SplitOccurrenceTest, IsFoundWhereItEnds)
{
    const SplitCase& c = GetParam();
    Write(3, S - c.bytesInFirstUnit, Bytes(kPattern, kPattern + c.bytesInFirstUnit));
    Write(4, 0, Bytes(kPattern + c.bytesInFirstUnit, kPattern + 3));
    WritePattern(6, 7);
    EXPECT_EQ(Search(c.cursor.unit, c.cursor.offset), c.result);
    EXPECT_EQ(m_cursor->Unit(), c.end.unit);
    EXPECT_EQ(m_cursor->Offset(), c.end.offset);
}

const SplitCase kSplits[] = {
    {"TwoBytesBeforeTheBoundary", 2, {3, 0}, S + 1, {4, 1}},
    {"OneByteBeforeTheBoundary", 1, {3, 0}, S + 2, {4, 2}},
    {"CursorOnItsFirstByte", 2, {3, S - 2}, 3, {4, 1}},
    {"SearchFromAnEarlierUnit", 1, {2, 0}, 2 * S + 2, {4, 2}},
    // The cursor stands past the occurrence's first byte: the later one is found.
    {"CursorPastItsFirstByte", 2, {3, S - 1}, 1 + 2 * S + 10, {6, 10}},
};

INSTANTIATE_TEST_SUITE_P(Splits, SplitOccurrenceTest, ::testing::ValuesIn(kSplits),
                         [](const auto& info) { return std::string(info.param.name); });

TEST_F(FindPatternTest, NoOccurrenceBeforeTheVolumeEndFails)
{
    EXPECT_EQ(Search(2, 0), -1);
}

// The first bytes of units that begin with some other file's real header (CDR counts too).
const Bytes kSignatureUnits[] = {
    {'B', 'M', 0x36, 0x10, 0, 0, 0, 0, 0, 0, 0x36, 0, 0, 0, 0x28, 0, 0, 0, 8, 0, 0, 0, 8, 0, 0, 0, 1, 0, 24, 0},
    {0xFF, 0xD8, 0xFF, 0xE0},
    {'R', 'I', 'F', 'F', 0, 0, 0, 0, 'C', 'D', 'R', '9'},
    {'G', 'I', 'F', '8', '9', 'a'},
    {0x89, 'P', 'N', 'G', 0x0D, 0x0A, 0x1A, 0x0A, 0, 0, 0, 13, 'I', 'H', 'D', 'R'},
    {'I', 'D', '3', 3},
};

// Units whose first bytes spell a signature by chance: no header of that kind follows.
const Bytes kBareMagicUnits[] = {
    {'B', 'M', 0x10},                                  // no plane
    {0xFF, 0xD8, 0x00},                                // no marker after the start of image
    {0x89, 'P', 'N', 'G', 0x0D, 0x0A, 0x1A, 0x0A},     // no image header chunk
    {'I', 'D', 0x55},                                  // not an ID3 tag
    {0xFF, 0xFB, 0xF0},                                // a frame header with a forbidden bit rate
    {0, 0, 2, 0},                                      // a Targa header of no width
};

struct SignatureRuleCase {
    const char* name;
    int signatureUnits;   // units 3, 4, ... begin with a signature
    uint32_t patternUnit;
    bool found;
    bool bareMagic = false;   // their signatures are bare magic bytes, not real headers
};

std::ostream& operator<<(std::ostream& out, const SignatureRuleCase& c)
{
    return out << c.name;
}

class FiveSignatureRuleTest : public FindPatternTest, public ::testing::WithParamInterface<SignatureRuleCase> {};

TEST_P(FiveSignatureRuleTest, GivesUpAtTheSixthUnitWithASignature)
{
    const SignatureRuleCase& c = GetParam();
    for (int i = 0; i < c.signatureUnits; ++i)
        Write(3 + i, 0, c.bareMagic ? kBareMagicUnits[i] : kSignatureUnits[i]);
    WritePattern(c.patternUnit, 40);
    const int64_t result = Search(2, 0);
    if (c.found)
        EXPECT_EQ(result, static_cast<int64_t>((c.patternUnit - 2) * S + 43));
    else
        EXPECT_EQ(result, -1);
}

const SignatureRuleCase kRuleCases[] = {
    {"PatternInTheFifthSignatureUnit", 5, 7, true},
    {"PatternAfterFiveSignatureUnits", 5, 9, true},
    {"PatternInTheSixthSignatureUnit", 6, 8, false},
    {"PatternAfterSixSignatureUnits", 6, 10, false},
    {"NoOtherFilesOnTheWay", 0, 12, true},
    {"BareMagicBytesDoNotCount", 6, 10, true, true},
};

INSTANTIATE_TEST_SUITE_P(Signatures, FiveSignatureRuleTest, ::testing::ValuesIn(kRuleCases),
                         [](const auto& info) { return std::string(info.param.name); });

// A search told to stop at a file of one type gives up at the first real header of that
// type; headers of other types only count, bare magic bytes of that type not even that.
TEST_F(FindPatternTest, StopsAtAHeaderOfTheGivenType)
{
    Write(3, 0, {0x89, 'P', 'N', 'G', 0x0D, 0x0A, 0x1A, 0x0A, 0, 0, 0, 13, 'I', 'H', 'D', 'R'});
    Write(4, 0, {0xFF, 0xD8, 0x00});
    Write(5, 0, {0xFF, 0xD8, 0xFF, 0xE1});
    WritePattern(7, 40);
    const int64_t whole = 5 * S + 43;
    EXPECT_EQ(Search(2, 0), whole);

    auto searchStoppingAt = [this](FileTypeCode type) {
        EXPECT_TRUE(m_cursor->SeekUnit(2));
        return m_cursor->FindPattern(kPattern, sizeof kPattern, type);
    };
    EXPECT_EQ(searchStoppingAt(FT_PNG), -1);
    EXPECT_EQ(searchStoppingAt(FT_JPG), -1);
    EXPECT_EQ(m_cursor->Unit(), 5u);
    EXPECT_EQ(searchStoppingAt(FT_GIF), whole);
}

} // namespace
