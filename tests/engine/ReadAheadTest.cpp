// Read-ahead must be invisible: the same bytes and the same failures as the device
// itself, for every read, while asking the device far less often.
#include <gtest/gtest.h>

#include <atomic>
#include <random>
#include <thread>

#include "platform/MemoryDevice.h"
#include "platform/ReadAheadDevice.h"
#include "TestSupport.h"

namespace {

constexpr size_t BLOCK = 64 * 1024;

struct Range {
    uint64_t offset;
    uint64_t bytes;
};

struct ReadAheadCase {
    const char* name;
    std::vector<Range> failing;
};

class ReadAheadTest : public ::testing::TestWithParam<ReadAheadCase> {
protected:
    void SetUp() override
    {
        // Not a whole number of blocks: the last block is short.
        m_plain = std::make_shared<CFailingRangeDevice>(std::make_shared<CMemoryDevice>(RandomBytes(10 * BLOCK + 700)));
        for (const Range& r : GetParam().failing)
            m_plain->FailRange(r.offset, r.bytes);
        // Four blocks: two of them are read ahead of a sequential reader.
        m_ahead = std::make_shared<CReadAheadDevice>(m_plain, BLOCK, 4);
    }

    // What a sweep does with a unit: look at it in place, else read it.
    void ExpectViewOrReadSame(uint64_t offset, size_t bytes)
    {
        const uint8_t* view = m_ahead->View(offset, bytes);
        if (view == nullptr) {
            EXPECT_TRUE(TouchesFailingBlock(offset, bytes)) << "no view of a healthy unit at " << offset;
            ExpectSame(offset, bytes);
            return;
        }
        std::vector<uint8_t> a(bytes);
        ASSERT_TRUE(m_plain->ReadAt(offset, a.data(), bytes)) << "a view of an unreadable range at " << offset;
        ASSERT_TRUE(std::equal(a.begin(), a.end(), view)) << "offset " << offset;
    }

    bool TouchesFailingBlock(uint64_t offset, size_t bytes) const
    {
        const uint64_t first = offset / BLOCK * BLOCK;
        const uint64_t end = (offset + bytes + BLOCK - 1) / BLOCK * BLOCK;
        for (const Range& r : GetParam().failing)
            if (r.offset < end && r.offset + r.bytes > first)
                return true;
        return false;
    }

    void ExpectSame(uint64_t offset, size_t bytes)
    {
        std::vector<uint8_t> a(bytes + 1, 0xAA), b(bytes + 1, 0xAA);
        const bool okPlain = m_plain->ReadAt(offset, a.data(), bytes);
        const bool okAhead = m_ahead->ReadAt(offset, b.data(), bytes);
        ASSERT_EQ(okPlain, okAhead) << "offset " << offset << " bytes " << bytes;
        if (okPlain) {
            ASSERT_TRUE(std::equal(a.begin(), a.begin() + bytes, b.begin())) << "offset " << offset;
        }
    }

    std::shared_ptr<CFailingRangeDevice> m_plain;
    std::shared_ptr<CReadAheadDevice> m_ahead;
};

TEST_P(ReadAheadTest, EverySectorOfASweepReadsTheSame)
{
    const uint64_t size = m_plain->Size();
    for (uint64_t offset = 0; offset + 512 <= size + 512; offset += 512)
        ExpectSame(offset, 512);
}

TEST_P(ReadAheadTest, EveryUnitOfAViewingSweepReadsTheSame)
{
    const uint64_t size = m_plain->Size();
    for (uint64_t offset = 0; offset + 512 <= size; offset += 512)
        ExpectViewOrReadSame(offset, 512);
    // The short unit at the end, and ranges a view never covers.
    ExpectViewOrReadSame(size - 700, 700);
    EXPECT_EQ(m_ahead->View(BLOCK - 256, 512), nullptr);   // straddles two blocks
    EXPECT_EQ(m_ahead->View(size - 100, 200), nullptr);    // reaches past the end
    EXPECT_EQ(m_ahead->View(0, 0), nullptr);
}

// A preview reads here and there while the sweep views its units one after another:
// both see what the device holds, and the sweep's block stays put under its view.
TEST_P(ReadAheadTest, ASweepAndAnotherReaderTogetherReadTheSame)
{
    const uint64_t size = m_plain->Size();
    std::atomic<bool> sweeping{true};
    std::thread other([&] {
        std::mt19937_64 generator(7);
        while (sweeping.load()) {
            const uint64_t offset = generator() % size;
            ExpectSame(offset, 1 + generator() % 2048);
        }
    });
    for (int pass = 0; pass < 3; ++pass) {
        for (uint64_t offset = 0; offset + 512 <= size; offset += 512) {
            const uint8_t* view = m_ahead->View(offset, 512);
            std::vector<uint8_t> a(512);
            if (view && m_plain->ReadAt(offset, a.data(), a.size())) {
                ASSERT_TRUE(std::equal(a.begin(), a.end(), view)) << "offset " << offset;
                if (offset % (16 * 512) == 0) {
                    std::this_thread::yield();   // let the other reader in while the view is held
                    ASSERT_TRUE(std::equal(a.begin(), a.end(), view)) << "offset " << offset << ", later";
                }
            }
        }
        m_ahead->Invalidate();
    }
    sweeping = false;
    other.join();
}

TEST_P(ReadAheadTest, ReadsAcrossBlockBordersAndTheEndReadTheSame)
{
    const uint64_t size = m_plain->Size();
    const std::vector<Range> reads = {
        {BLOCK - 1, 2},       {BLOCK - 512, 1024}, {3 * BLOCK - 10, BLOCK},  {0, BLOCK},       {1, BLOCK},
        {0, BLOCK + 1},       {size - 1, 1},       {size - 700, 700},        {size - 10, 20},  {size, 1},
        {size + 5000, 512},   {size, 0},           {UINT64_MAX - 10, 100},   {5 * BLOCK, 3 * BLOCK},
    };
    for (const Range& r : reads)
        ExpectSame(r.offset, r.bytes);
}

TEST_P(ReadAheadTest, RandomReadsReadTheSame)
{
    std::mt19937_64 generator(42);
    const uint64_t size = m_plain->Size();
    for (int i = 0; i < 3000; ++i) {
        const uint64_t offset = generator() % (size + 1000);
        const size_t bytes = 1 + generator() % (i % 10 == 0 ? 2 * BLOCK : 4096);
        ExpectSame(offset, bytes);
    }
}

INSTANTIATE_TEST_SUITE_P(Table, ReadAheadTest,
                         ::testing::Values(ReadAheadCase{"Healthy", {}},
                                           ReadAheadCase{"OneBadSector", {{2 * BLOCK + 1024, 512}}},
                                           ReadAheadCase{"OneBadByteAtABlockBorder", {{4 * BLOCK - 1, 1}}},
                                           ReadAheadCase{"WholeBadBlocks", {{5 * BLOCK, 2 * BLOCK}}},
                                           ReadAheadCase{"ManyScatteredBadSectors",
                                                         {{512, 1}, {BLOCK + 4096, 512}, {6 * BLOCK + 77, 3000},
                                                          {9 * BLOCK, 1}, {10 * BLOCK + 600, 100}}}),
                         [](const auto& info) { return std::string(info.param.name); });

// With blocks read ahead in the background too: no block is read twice.
TEST(ReadAhead, ASequentialSweepAsksTheDeviceOncePerBlock)
{
    for (size_t blocks : {2, 6}) {
        auto plain = std::make_shared<CFailingRangeDevice>(std::make_shared<CMemoryDevice>(RandomBytes(40 * BLOCK)));
        CReadAheadDevice ahead(plain, BLOCK, blocks);
        std::vector<uint8_t> unit(512);
        for (uint64_t offset = 0; offset < 20 * BLOCK; offset += 512)
            ASSERT_TRUE(ahead.ReadAt(offset, unit.data(), unit.size()));
        for (uint64_t offset = 20 * BLOCK; offset < 40 * BLOCK; offset += 512)
            ASSERT_NE(ahead.View(offset, 512), nullptr);
        EXPECT_EQ(plain->ReadCount(), 40u) << blocks << " blocks";
    }
}

TEST(ReadAhead, ABadBlockIsNotRetriedWholeForEachSector)
{
    auto plain = std::make_shared<CFailingRangeDevice>(std::make_shared<CMemoryDevice>(RandomBytes(4 * BLOCK)));
    plain->FailRange(BLOCK + 100, 1);
    CReadAheadDevice ahead(plain, BLOCK, 2);
    std::vector<uint8_t> unit(512);
    for (uint64_t offset = BLOCK; offset < 2 * BLOCK; offset += 512)
        ahead.ReadAt(offset, unit.data(), unit.size());
    // One failed block read, then its 4 KiB pieces and the sectors of the failing one;
    // the sectors are then served from the block, and the bad one is not asked again.
    EXPECT_EQ(plain->ReadCount(), 1u + BLOCK / 4096 + 4096 / 512);
}

// Two blocks, one pinned by the sweep's view and one holding another reader's block:
// a read that needs a third finds no slot and reads the device directly, without waiting.
TEST(ReadAhead, AReadWithNoSlotLeftReadsTheDevice)
{
    auto memory = std::make_shared<CMemoryDevice>(RandomBytes(4 * BLOCK));
    CReadAheadDevice ahead(memory, BLOCK, 2);
    const uint8_t* view = ahead.View(0, 512);
    ASSERT_NE(view, nullptr);
    std::vector<uint8_t> out(1024);
    ASSERT_TRUE(ahead.ReadAt(3 * BLOCK - 512, out.data(), out.size()));   // blocks 2 and 3
    EXPECT_TRUE(std::equal(out.begin(), out.end(), memory->Bytes().begin() + 3 * BLOCK - 512));
    EXPECT_TRUE(std::equal(view, view + 512, memory->Bytes().begin()));
}

TEST(ReadAhead, InvalidateRereadsTheDevice)
{
    auto memory = std::make_shared<CMemoryDevice>(std::vector<uint8_t>(2 * BLOCK, 1));
    CReadAheadDevice ahead(memory, BLOCK, 2);
    uint8_t byte = 0;
    ASSERT_TRUE(ahead.ReadAt(10, &byte, 1));
    EXPECT_EQ(byte, 1);
    memory->Bytes()[10] = 2;
    ASSERT_TRUE(ahead.ReadAt(10, &byte, 1));
    EXPECT_EQ(byte, 1);   // served from the block read before
    const uint8_t* view = ahead.View(10, 1);
    ASSERT_NE(view, nullptr);
    EXPECT_EQ(*view, 1);
    ahead.Invalidate();
    ASSERT_TRUE(ahead.ReadAt(10, &byte, 1));
    EXPECT_EQ(byte, 2);
    view = ahead.View(10, 1);
    ASSERT_NE(view, nullptr);
    EXPECT_EQ(*view, 2);
}

} // namespace
