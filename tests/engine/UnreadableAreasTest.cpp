// Failing media: the map of unreadable areas, the salvaging read that finds them sector by
// sector and trims long bad stretches, and the read-ahead that notices a device that has
// stopped answering.
#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>

#include "platform/MemoryDevice.h"
#include "platform/ReadAheadDevice.h"
#include "platform/SectorSalvage.h"
#include "platform/UnreadableAreas.h"
#include "TestSupport.h"

namespace {

using Ranges = std::vector<ByteRange>;

// ---- the map ---------------------------------------------------------------------------

TEST(UnreadableAreas, TouchingAndOverlappingRangesMerge)
{
    CUnreadableAreas areas;
    areas.Add(1000, 2000);
    areas.Add(3000, 4000);
    areas.Add(2000, 2500);   // touches the first
    areas.Add(2400, 3100);   // bridges to the second
    areas.Add(9000, 9512);
    EXPECT_EQ(areas.Areas(), (Ranges{{1000, 4000}, {9000, 9512}}));
    EXPECT_EQ(areas.TotalBytes(), 3000u + 512u);
    EXPECT_EQ(areas.CountIn(3500, 9100), 500u + 100u);
    EXPECT_TRUE(areas.Overlaps(3999, 4000));
    EXPECT_FALSE(areas.Overlaps(4000, 9000));
    EXPECT_EQ(areas.Within(0, 1500), (Ranges{{1000, 1500}}));
    EXPECT_EQ(areas.AreaEndingAt(4000), (ByteRange{1000, 4000}));
    EXPECT_EQ(areas.AreaEndingAt(2000), (ByteRange{1000, 4000}));
    EXPECT_EQ(areas.AreaEndingAt(1000), (ByteRange{}));
}

// However many areas a medium has, the map stays bounded: the closest neighbours merge.
TEST(UnreadableAreas, MemoryIsBoundedByMergingTheClosestAreas)
{
    CUnreadableAreas areas(4);
    for (uint64_t sector : {0, 10, 11 * 2, 100, 102, 500})
        areas.Add(sector * 512, sector * 512 + 512);
    EXPECT_LE(areas.Count(), 4u);
    // Every sector added is still unreadable; the gaps that were closed count as well.
    for (uint64_t sector : {0, 10, 22, 100, 102, 500})
        EXPECT_TRUE(areas.Overlaps(sector * 512, sector * 512 + 512)) << sector;
    EXPECT_FALSE(areas.Overlaps(200 * 512, 500 * 512));
    uint64_t sum = 0;
    for (const ByteRange& area : areas.Areas())
        sum += area.Length();
    EXPECT_EQ(areas.TotalBytes(), sum);
}

// ---- the salvaging read ----------------------------------------------------------------

struct SalvageCase {
    const char* name;
    std::vector<std::pair<uint64_t, uint64_t>> failing;   // offset, bytes
    uint64_t offset;
    size_t bytes;
};

class SalvageReadTest : public ::testing::TestWithParam<SalvageCase> {};

// Exactly the failing sectors come back as zeros, the rest as it is on the device.
TEST_P(SalvageReadTest, OnlyTheFailingSectorsAreZerosAndMarked)
{
    const SalvageCase& c = GetParam();
    const std::vector<uint8_t> bytes = RandomBytes(4 << 20, 3);
    auto device = std::make_shared<CFailingRangeDevice>(std::make_shared<CMemoryDevice>(bytes));
    CUnreadableAreas expected;
    for (const auto& [offset, length] : c.failing) {
        device->FailRange(offset, length);
        expected.Add(offset / 512 * 512, (offset + length + 511) / 512 * 512);
    }
    CUnreadableAreas areas;
    std::vector<uint8_t> out(c.bytes, 0xEE);
    const SalvageResult result = SalvageRead(*device, areas, c.offset, out.data(), out.size());
    EXPECT_FALSE(result.deviceGone);
    EXPECT_EQ(areas.Within(c.offset, c.offset + c.bytes), expected.Within(c.offset, c.offset + c.bytes));
    EXPECT_EQ(result.unreadable, expected.CountIn(c.offset, c.offset + c.bytes));
    std::vector<uint8_t> want(bytes.begin() + c.offset, bytes.begin() + c.offset + c.bytes);
    for (const ByteRange& r : expected.Within(c.offset, c.offset + c.bytes))
        std::fill(want.begin() + (r.begin - c.offset), want.begin() + (r.end - c.offset), 0);
    EXPECT_EQ(out, want);

    // Asked again, the device is not troubled with a known bad sector.
    const uint64_t reads = device->ReadCount();
    const SalvageResult again = SalvageRead(*device, areas, c.offset, out.data(), out.size());
    EXPECT_EQ(again.unreadable, result.unreadable);
    EXPECT_EQ(out, want);
    EXPECT_LE(device->ReadCount() - reads, expected.Count() + 1);
}

INSTANTIATE_TEST_SUITE_P(
    Cases, SalvageReadTest,
    ::testing::Values(SalvageCase{"Sound", {}, 4096, 1 << 20},
                      SalvageCase{"OneSector", {{300 * 512, 512}}, 0, 1 << 20},
                      SalvageCase{"FourKiBInTheMiddle", {{(1 << 20) + 8192 + 512, 4096}}, 1 << 20, 1 << 20},
                      SalvageCase{"OneMiBAcrossTwoBlocks", {{(1 << 20) + 12345, 1 << 20}}, 1 << 20, 2 << 20},
                      SalvageCase{"SixtyFourKiBAtTheStart", {{0, 65536}}, 0, 1 << 20},
                      SalvageCase{"ToTheEnd", {{(3 << 20) + 4096 * 3, (1 << 20) - 4096 * 3}}, 3 << 20, 1 << 20},
                      SalvageCase{"ScatteredSectors", {{512, 1}, {70000, 1}, {200000, 600}, {1000000, 1}}, 0, 1 << 20},
                      SalvageCase{"UnalignedRequest", {{5000, 10}}, 4000, 3000}),
    [](const auto& info) { return std::string(info.param.name); });

// Inside a long bad stretch, a megabyte costs a handful of reads, not one per sector.
TEST(SalvageRead, ALongBadStretchIsTrimmedNotReadSectorBySector)
{
    const std::vector<uint8_t> bytes = RandomBytes(16 << 20, 5);
    auto device = std::make_shared<CFailingRangeDevice>(std::make_shared<CMemoryDevice>(bytes));
    device->FailRange(1 << 20, 12 << 20);
    CUnreadableAreas areas;
    std::vector<uint8_t> out(1 << 20);
    for (uint64_t block = 1; block < 13; ++block)
        SalvageRead(*device, areas, block << 20, out.data(), out.size());
    EXPECT_EQ(areas.Areas(), (Ranges{{1 << 20, 13 << 20}}));
    // The first megabyte is split down to its sectors; each further one takes its whole
    // read and one read per level down from its end.
    EXPECT_LT(device->ReadCount(), 1 + 16 + 256 + 2048 + 11 * 4u);
    // The stretch ends inside a block: its good tail is found from the end backwards.
    SalvageRead(*device, areas, 13 << 20, out.data(), out.size());
    EXPECT_EQ(areas.Areas(), (Ranges{{1 << 20, 13 << 20}}));
}

// A slow failing area is given a time budget; what it leaves untried counts as unreadable.
TEST(SalvageRead, TheTimeBudgetEndsTheSplitting)
{
    const std::vector<uint8_t> bytes = RandomBytes(2 << 20, 5);
    auto device = std::make_shared<CFailingRangeDevice>(std::make_shared<CMemoryDevice>(bytes));
    device->FailRange(4096, 512);
    CUnreadableAreas areas;
    std::vector<uint8_t> out(1 << 20);
    const SalvageResult result = SalvageRead(*device, areas, 0, out.data(), out.size(), {std::chrono::milliseconds(0)});
    EXPECT_FALSE(result.deviceGone);
    EXPECT_TRUE(areas.Overlaps(4096, 4608));
    EXPECT_EQ(result.unreadable, areas.CountIn(0, 1 << 20));
    EXPECT_LE(device->ReadCount(), 4u);
}

TEST(SalvageRead, ADeviceThatGoesAwayIsNotSplitFurther)
{
    const std::vector<uint8_t> bytes = RandomBytes(4 << 20, 5);
    auto device = std::make_shared<CFailingRangeDevice>(std::make_shared<CMemoryDevice>(bytes));
    device->FailFrom(1 << 20, true);
    CUnreadableAreas areas;
    std::vector<uint8_t> out(1 << 20);
    EXPECT_TRUE(SalvageRead(*device, areas, 1 << 20, out.data(), out.size()).deviceGone);
    EXPECT_EQ(device->ReadCount(), 1u);
    EXPECT_EQ(areas.Count(), 0u);
}

// ---- the read-ahead on a failing medium -------------------------------------------------

// Reads of a block with a bad sector: the plain read of the bad sector fails without
// asking the device again, the salvaging read delivers zeros and counts them.
TEST(ReadAheadOnFailingMedia, PlainReadsFailAndSalvagingReadsCountTheBadSector)
{
    const std::vector<uint8_t> bytes = RandomBytes(4 << 20, 9);
    auto plain = std::make_shared<CFailingRangeDevice>(std::make_shared<CMemoryDevice>(bytes));
    plain->FailRange((1 << 20) + 512 * 7, 512);
    CReadAheadDevice ahead(plain, 1 << 20, 4);
    std::vector<uint8_t> out(4096);
    uint64_t unreadable = 0;
    ASSERT_TRUE(ahead.ReadSalvaging(1 << 20, out.data(), out.size(), unreadable));
    EXPECT_EQ(unreadable, 512u);
    EXPECT_TRUE(std::all_of(out.begin() + 512 * 7, out.begin() + 512 * 8, [](uint8_t b) { return b == 0; }));
    EXPECT_TRUE(std::equal(out.begin(), out.begin() + 512 * 7, bytes.begin() + (1 << 20)));
    const uint64_t reads = plain->ReadCount();
    EXPECT_FALSE(ahead.ReadAt((1 << 20) + 512 * 7, out.data(), 512));
    EXPECT_EQ(ahead.View((1 << 20) + 512 * 7, 512), nullptr);
    EXPECT_TRUE(ahead.ReadAt((1 << 20) + 512 * 8, out.data(), 512));
    EXPECT_EQ(plain->ReadCount(), reads);
    ASSERT_NE(ahead.Unreadable(), nullptr);
    EXPECT_EQ(ahead.Unreadable()->Areas(), (Ranges{{(1 << 20) + 512 * 7, (1 << 20) + 512 * 8}}));
    EXPECT_TRUE(ahead.Present());
}

struct AnswerCase {
    const char* name;
    bool deadToTheEnd;   // else a large bad area with a sound rest
};

class StillAnsweringTest : public ::testing::TestWithParam<AnswerCase> {};

// A device that fails every read from some point on (with I/O errors, not "gone") is taken
// for gone once the stretch passes 32 MiB; a large bad area followed by sound sectors is not.
TEST_P(StillAnsweringTest, ALongStretchAsksTheRestOfTheDevice)
{
    const std::vector<uint8_t> bytes(160 << 20, 0x5A);
    auto plain = std::make_shared<CFailingRangeDevice>(std::make_shared<CMemoryDevice>(bytes));
    if (GetParam().deadToTheEnd)
        plain->FailFrom(8 << 20, false);
    else
        plain->FailRange(8 << 20, 40 << 20);
    CReadAheadDevice ahead(plain, 1 << 20, 2);
    std::vector<uint8_t> out(512);
    uint64_t offset = 0;
    for (; offset < (60 << 20) && ahead.Present(); offset += 1 << 20) {
        uint64_t unreadable = 0;
        ahead.ReadSalvaging(offset, out.data(), out.size(), unreadable);
    }
    EXPECT_EQ(ahead.Present(), !GetParam().deadToTheEnd);
    if (GetParam().deadToTheEnd)
        EXPECT_LE(offset, uint64_t{42} << 20);   // soon after the stretch reached 32 MiB
}

INSTANTIATE_TEST_SUITE_P(Cases, StillAnsweringTest,
                         ::testing::Values(AnswerCase{"DeadToTheEnd", true}, AnswerCase{"LargeBadArea", false}),
                         [](const auto& info) { return std::string(info.param.name); });

} // namespace
