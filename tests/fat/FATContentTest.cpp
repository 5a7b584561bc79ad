// Reading a FAT find back: 64 KiB chunks and their messages, the end of the volume,
// unreadable sectors, the stop signal and concurrent readers.
#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <functional>
#include <memory>
#include <thread>

#include "fat/FATDriver.h"
#include "fat/FATFile.h"
#include "platform/MemoryDevice.h"
#include "platform/StopEvent.h"
#include "tests/engine/TestSupport.h"
#include "tests/fat/FATImageBuilder.h"

namespace {

// A FAT12 volume of 100 clusters of 2 KiB (clusters 2 .. 101) with random content,
// lying at sector 63 of a device that goes on with other random bytes after it.
class FatContentTest : public ::testing::Test {
protected:
    static constexpr uint32_t kOffset = 63;
    static constexpr uint32_t kClusterBytes = 2048;

    void SetUp() override
    {
        m_layout.clusters = 100;
        m_layout.sectorsPerCluster = 4;
        m_layout.typeText = "FAT12   ";
        const uint64_t volumeBytes = m_layout.ImageBytes();
        m_image = RandomBytes((kOffset * 512) + volumeBytes + 64 * 1024, 5);
        const Bytes boot = m_layout.BootSector();
        std::copy(boot.begin(), boot.end(), m_image.begin() + kOffset * 512);
        m_device = std::make_shared<CFailingRangeDevice>(std::make_shared<CMemoryDevice>(m_image));
        ASSERT_TRUE(m_driver.AttachPartition(m_device, boot.data(), kOffset));
        ASSERT_TRUE(m_driver.Open(DRIVE_REMOVABLE, "card", true));
        ASSERT_EQ(m_driver.m_nFsKind, FS_FAT12);
        ASSERT_EQ(m_driver.ClusterCount(), 100u);
    }
    void TearDown() override { g_hStopEvent.Reset(); }

    uint64_t ClusterOffset(uint32_t cluster) const
    {
        return uint64_t(kOffset + m_layout.FirstDataSector()) * 512 + uint64_t(cluster - 2) * kClusterBytes;
    }
    Bytes Expected(uint32_t cluster, uint64_t size) const
    {
        const uint64_t at = ClusterOffset(cluster);
        return Bytes(m_image.begin() + at, m_image.begin() + at + size);
    }
    std::unique_ptr<CFATFile> MakeFile(uint32_t cluster, uint64_t size)
    {
        auto file = std::make_unique<CFATFile>();
        file->m_pDriver = &m_driver;
        file->m_nSize = size;
        file->m_extents = {m_driver.UnitRunExtent(cluster, size)};
        return file;
    }

    FatLayout m_layout;
    Bytes m_image;
    std::shared_ptr<CFailingRangeDevice> m_device;
    CFATDriver m_driver;
};

using Positions = std::vector<std::pair<uint64_t, uint64_t>>;

// The content ends with its last byte: no empty chunk follows an exact one.
TEST_F(FatContentTest, ExactChunkIsOneChunkThenTheCountMessage)
{
    auto file = MakeFile(10, 65536);
    CRecordingObserver sink;
    CVectorFile out;
    ASSERT_TRUE(file->ReadContent(out, &sink));   // read to its end, not stopped
    EXPECT_EQ(out.m_bytes, Expected(10, 65536));
    EXPECT_EQ(sink.m_fileProgress, (Positions{{0, 65536}, {65536, 65536}}));
}

TEST_F(FatContentTest, LargeFileComesInChunksOf64KiB)
{
    const uint64_t size = 65536 * 2 + 1000;
    auto file = MakeFile(2, size);
    CRecordingObserver sink;
    CVectorFile out;
    ASSERT_TRUE(file->ReadContent(out, &sink));
    EXPECT_EQ(out.m_bytes, Expected(2, size));
    EXPECT_EQ(out.m_writes, (std::vector<size_t>{65536, 65536, 1000}));
    EXPECT_EQ(sink.FilePositions(), (std::vector<uint64_t>{0, 65536, 131072, size}));
}

TEST_F(FatContentTest, HundredBytesInTheLastClusterAreOneChunk)
{
    auto file = MakeFile(101, 100);
    CRecordingObserver sink;
    CVectorFile out;
    ASSERT_TRUE(file->ReadContent(out, &sink));   // read to its end, not stopped
    EXPECT_EQ(out.m_bytes, Expected(101, 100));
    EXPECT_EQ(sink.m_fileProgress, (Positions{{0, 100}, {100, 100}}));
}

TEST_F(FatContentTest, ContentEndsAtTheEndOfTheVolumeInsteadOfRepeatingACluster)
{
    // Clusters 100 and 101 are the last two; what follows the volume on the device
    // must not be read, and cluster 101 must not be repeated.
    auto file = MakeFile(100, 3 * kClusterBytes + 5);
    CRecordingObserver sink;
    CVectorFile out;
    ASSERT_TRUE(file->ReadContent(out, &sink));   // ended, not stopped
    EXPECT_EQ(out.m_bytes, Expected(100, 2 * kClusterBytes));
}

// Content reads share nothing of the driver but its device: each read is one read of
// the device, and the second gives the same bytes as the first.
TEST_F(FatContentTest, OneSectorFileReadTwiceGivesItsBytesBothTimes)
{
    auto file = MakeFile(20, 300);
    const uint64_t before = m_device->ReadCount();
    EXPECT_EQ(ReadContentOf(*file), Expected(20, 300));
    EXPECT_EQ(m_device->ReadCount(), before + 1);
    EXPECT_EQ(ReadContentOf(*file), Expected(20, 300));
    EXPECT_EQ(m_device->ReadCount(), before + 2);
}

TEST_F(FatContentTest, UnreadableSectorIsZerosInAContentOfFullSize)
{
    // Eight clusters from cluster 30; the third sector of cluster 33 cannot be read.
    m_device->FailRange(ClusterOffset(33) + 2 * 512, 512);
    auto file = MakeFile(30, 8 * kClusterBytes);
    CRecordingObserver sink;
    CVectorFile out;
    EXPECT_TRUE(file->ReadContent(out, &sink));
    Bytes expected = Expected(30, 8 * kClusterBytes);
    const size_t hole = 3 * kClusterBytes + 2 * 512;
    std::fill(expected.begin() + hole, expected.begin() + hole + 512, 0);
    EXPECT_EQ(out.m_bytes, expected);
    EXPECT_EQ(file->UnreadableBytes(), 512u);
}

TEST_F(FatContentTest, StopBeforeTheStartWritesNothing)
{
    g_hStopEvent.Reset(std::make_shared<CStopEvent>());
    g_hStopEvent.Signal();
    auto file = MakeFile(10, 5000);
    CRecordingObserver sink;
    CVectorFile out;
    EXPECT_FALSE(file->ReadContent(out, &sink));
    EXPECT_TRUE(out.m_bytes.empty());
    EXPECT_TRUE(sink.m_fileProgress.empty());
    // Without an observer nothing polls the signal.
    EXPECT_EQ(ReadContentOf(*file), Expected(10, 5000));
}

TEST_F(FatContentTest, StopDuringTheReadEndsItWithoutTheCountMessage)
{
    g_hStopEvent.Reset(std::make_shared<CStopEvent>());
    auto file = MakeFile(2, 150000);
    CRecordingObserver sink;
    sink.m_onFileProgress = [](uint64_t done) {
        if (done > 0)
            g_hStopEvent.Signal();
    };
    CVectorFile out;
    EXPECT_FALSE(file->ReadContent(out, &sink));   // stopped
    EXPECT_EQ(out.m_bytes.size(), 65536u);
}

// Runs `during` once, inside the read of one chosen byte offset.
class CHookDevice : public CDevice {
public:
    CHookDevice(DevicePtr inner, uint64_t offset, std::function<void()> during)
        : m_pInner(std::move(inner)), m_nOffset(offset), m_during(std::move(during))
    {
    }
    bool ReadAt(uint64_t offset, void* buffer, size_t bytes) override
    {
        const bool ok = m_pInner->ReadAt(offset, buffer, bytes);
        if (offset == m_nOffset && m_during) {
            auto during = std::move(m_during);
            m_during = nullptr;
            during();
        }
        return ok;
    }
    uint64_t Size() const override { return m_pInner->Size(); }
    uint32_t SectorSize() const override { return m_pInner->SectorSize(); }
    const std::string& Path() const override { return m_pInner->Path(); }

private:
    DevicePtr m_pInner;
    uint64_t m_nOffset;
    std::function<void()> m_during;
};

TEST_F(FatContentTest, ReaderOnAnotherThreadWaitsForTheChunkInProgress)
{
    // While one reader is inside the read of a sector, a preview on another thread
    // reads another file through the same driver. It must not replace the cached sector
    // under the first reader: it waits (here at most 200 ms) until the chunk is done.
    CFATDriver driver;
    auto first = std::make_unique<CFATFile>();
    auto second = std::make_unique<CFATFile>();
    std::thread preview;
    std::atomic<bool> previewDone{false};
    Bytes previewBytes;
    auto device = std::make_shared<CHookDevice>(std::make_shared<CMemoryDevice>(m_image), ClusterOffset(40), [&] {
        preview = std::thread([&] {
            previewBytes = ReadContentOf(*second);
            previewDone = true;
        });
        for (int i = 0; i < 200 && !previewDone; ++i)
            std::this_thread::sleep_for(std::chrono::milliseconds(1));
    });
    const Bytes boot = m_layout.BootSector();
    ASSERT_TRUE(driver.AttachPartition(device, boot.data(), kOffset));
    ASSERT_TRUE(driver.Open(DRIVE_REMOVABLE, "card", true));
    for (auto* file : {first.get(), second.get()}) {
        file->m_pDriver = &driver;
        file->m_nSize = 1500;
    }
    first->m_extents = {driver.UnitRunExtent(40, 1500)};
    second->m_extents = {driver.UnitRunExtent(50, 1500)};

    const Bytes firstBytes = ReadContentOf(*first);
    preview.join();
    EXPECT_EQ(firstBytes, Expected(40, 1500));
    EXPECT_EQ(previewBytes, Expected(50, 1500));
}

TEST_F(FatContentTest, FileWithoutDriverIsEmpty)
{
    CFATFile file;
    file.m_nSize = 100;
    CVectorFile out;
    EXPECT_TRUE(file.ReadContent(out));
    EXPECT_TRUE(out.m_bytes.empty());
}

TEST_F(FatContentTest, ContentOffsetIsTheClusterOnTheDevice)
{
    auto file = MakeFile(10, 100);
    EXPECT_EQ(file->GetContentOffset(), ClusterOffset(10));
    EXPECT_EQ(file->GetFirstUnit(), 10u);
}

} // namespace
