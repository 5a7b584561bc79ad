// The FAT boot sector test, the variant, the sweep range and what absurd counts do, on
// crafted boot sectors in sparse image files opened the way volumes are opened.
#include <gtest/gtest.h>

#include <functional>
#include <memory>

#include "fat/FATDriver.h"
#include "platform/MemoryDevice.h"
#include "tests/engine/TestSupport.h"
#include "tests/fat/FATImageBuilder.h"

namespace {

// Puts crafted boot sectors into sparse image files or memory devices, opens them with CFATDriver,
// and checks either that it refuses or what geometry it works out. A FatLayout normally goes
// through OpenLayout to an image on disk; a test that patches boot bytes itself writes the image
// and calls OpenImageFile. Both give nullptr when Open refuses, so callers check the pointer
// first. The partition tests instead hand a device and its boot sector to AttachPartition, which
// must come before Open with true as its last argument.
std::unique_ptr<CFATDriver> OpenImageFile(const std::filesystem::path& path)
{
    auto driver = std::make_unique<CFATDriver>();
    driver->m_strDevicePath = path.string();
    if (!driver->Open(DRIVE_REMOVABLE, "card", false))
        return nullptr;
    return driver;
}

// An imageBytes of 0 means the full size the layout claims; a smaller value gives an image that
// ends before its volume does. Only the 512 boot bytes are written, and the rest of the sparse
// file reads as zeros.
std::unique_ptr<CFATDriver> OpenLayout(const CTempFolder& folder, const FatLayout& layout, uint64_t imageBytes = 0)
{
    const auto path = folder.Path() / "volume.img";
    WriteSparseImage(path, imageBytes ? imageBytes : layout.ImageBytes(), {{0, layout.BootSector()}});
    return OpenImageFile(path);
}

// ---------------------------------------------------------------------------------------
// The variant comes from the cluster count alone, whatever the type text says.

struct VariantCase {
    const char* name;
    FatLayout layout;
    uint32_t fsKind;
};

class FatVariantTest : public ::testing::TestWithParam<VariantCase> {};

TEST_P(FatVariantTest, CountDecidesVariantAndRange)
{
    const VariantCase& c = GetParam();
    CTempFolder folder;
    auto driver = OpenLayout(folder, c.layout);
    ASSERT_TRUE(driver);
    EXPECT_EQ(driver->m_nFsKind, c.fsKind);
    EXPECT_EQ(driver->m_nUnitCount, c.layout.clusters);
    EXPECT_EQ(driver->m_nLastUnit, c.layout.clusters);
    // FAT32 is swept from cluster 2. On FAT12/16 the range starts at 0 and takes in the sectors
    // just below the data area, where a fixed root directory ends; with 512 root entries that
    // region has 32 sectors.
    const uint32_t firstUnit = c.fsKind == FS_FAT32 ? 2 : 0;
    EXPECT_EQ(driver->m_nFirstUnit, firstUnit);
    EXPECT_EQ(driver->Geometry().rootUnit, firstUnit);
    EXPECT_EQ(driver->m_nUnitBytes, uint32_t(c.layout.bytesPerSector) * c.layout.sectorsPerCluster);
    // The data area begins right after the root region, on every variant.
    EXPECT_EQ(driver->Geometry().firstDataSector, c.layout.FirstDataSector());
    EXPECT_EQ(driver->UnitToSector(2), c.layout.FirstDataSector());
    EXPECT_EQ(driver->UnitToSector(c.layout.clusters),
              c.layout.FirstDataSector() + uint64_t(c.layout.clusters - 2) * c.layout.sectorsPerCluster);
    if (c.fsKind != FS_FAT32) {
        // The two units below the data area belong to the sweep on FAT12/16.
        EXPECT_EQ(driver->UnitToSector(0), c.layout.FirstDataSector() - 2u * c.layout.sectorsPerCluster);
        // The root region follows the reserved sectors and all FAT copies. In the 10,000-cluster
        // case a FAT takes 79 sectors, so the root starts at 1 + 2 * 79 = 159 and the data 32
        // sectors later, at 191.
        EXPECT_EQ(driver->Geometry().rootSector, c.layout.reservedSectors + c.layout.fatCount * c.layout.FatSize());
    }
}

// The fat32Fields flag shapes the boot sector but does not settle the variant: 65,524 clusters
// with it set must still open as FAT16. It also removes the fixed root region, so the data area
// follows the FATs directly.
FatLayout Layout(uint32_t clusters, bool fat32Fields, const char* typeText, uint8_t spc = 1)
{
    FatLayout layout;
    layout.clusters = clusters;
    layout.fat32Fields = fat32Fields;
    layout.rootEntries = fat32Fields ? 0 : 512;
    layout.reservedSectors = fat32Fields ? 32 : 1;
    layout.typeText = typeText;
    layout.sectorsPerCluster = spc;
    return layout;
}

// The first four rows sit on either side of the two borders: 4,084 clusters is the last FAT12 and
// 4,085 the first FAT16, 65,524 the last FAT16 and 65,525 the first FAT32. Each of these carries a
// type text that contradicts its count; in the last two rows they agree.
INSTANTIATE_TEST_SUITE_P(
    Borders, FatVariantTest,
    ::testing::Values(VariantCase{"c4084_says_fat16", Layout(4084, false, "FAT16   "), FS_FAT12},
                      VariantCase{"c4085_says_fat12", Layout(4085, false, "FAT12   "), FS_FAT16},
                      VariantCase{"c65524_fat32_fields", Layout(65524, true, "FAT32   "), FS_FAT16},
                      VariantCase{"c65525_says_fat16", Layout(65525, false, "FAT16   "), FS_FAT32},
                      VariantCase{"c10000_fat16", Layout(10000, false, "FAT16   ", 4), FS_FAT16},
                      VariantCase{"c1000000_fat32", Layout(1000000, true, "FAT32   "), FS_FAT32}),
    [](const auto& info) { return std::string(info.param.name); });

// ---------------------------------------------------------------------------------------
// What the boot sector test accepts and refuses.

struct BootCase {
    const char* name;
    std::function<void(Bytes&)> patch;
    bool accepted;
};

class FatBootSectorTest : public ::testing::TestWithParam<BootCase> {};

TEST_P(FatBootSectorTest, OpenAcceptsOrRefuses)
{
    const BootCase& c = GetParam();
    // The base volume has 1 + 2 * 40 + 32 = 113 sectors before the data and 20,113 in all. That is
    // below 65,536, so the total stands in the 16-bit field at offset 19.
    FatLayout layout = Layout(5000, false, "FAT16   ", 4);
    Bytes boot = layout.BootSector();
    c.patch(boot);
    CTempFolder folder;
    const auto path = folder.Path() / "volume.img";
    // Room for the largest cluster size of the table.
    WriteSparseImage(path, layout.TotalSectors() * 4096 * 2, {{0, boot}});
    auto driver = OpenImageFile(path);
    EXPECT_EQ(driver != nullptr, c.accepted);
    EXPECT_EQ(CheckFATBootSector(FATBootSector::Parse(boot.data())).empty() && driver != nullptr, c.accepted);
}

// A cluster may have 32 KiB at most, whatever the sector size: 64 * 512 and 8 * 4,096 both give
// 32,768 and pass, 128 * 512 and 16 * 4,096 give 65,536 and are refused. A zero in a 16-bit field
// hands over to its 32-bit twin, so a missing FAT size or total needs both cleared, and the
// oversized FAT clears offset 22 to make offset 36 count.
INSTANTIATE_TEST_SUITE_P(
    Cases, FatBootSectorTest,
    ::testing::Values(
        BootCase{"valid", [](Bytes&) {}, true},
        BootCase{"cluster_32k", [](Bytes& b) { b[13] = 64; }, true},
        BootCase{"sector_4k_cluster_32k", [](Bytes& b) { PutLE16(b, 11, 4096); b[13] = 8; }, true},
        BootCase{"cluster_64k", [](Bytes& b) { b[13] = 128; }, false},
        BootCase{"sector_4k_cluster_64k", [](Bytes& b) { PutLE16(b, 11, 4096); b[13] = 16; }, false},
        BootCase{"no_signature", [](Bytes& b) { b[510] = 0; b[511] = 0; }, false},
        BootCase{"signature_swapped", [](Bytes& b) { b[510] = 0xAA; b[511] = 0x55; }, false},
        BootCase{"zero_sector_size", [](Bytes& b) { PutLE16(b, 11, 0); }, false},
        BootCase{"zero_cluster_size", [](Bytes& b) { b[13] = 0; }, false},
        BootCase{"sector_size_256", [](Bytes& b) { PutLE16(b, 11, 256); }, false},
        BootCase{"sector_size_1", [](Bytes& b) { PutLE16(b, 11, 1); b[13] = 1; }, false},
        BootCase{"zero_fat_size", [](Bytes& b) { PutLE16(b, 22, 0); PutLE32(b, 36, 0); }, false},
        BootCase{"no_fats", [](Bytes& b) { b[16] = 0; }, false},
        BootCase{"no_data_clusters", [](Bytes& b) { PutLE16(b, 19, 0); PutLE32(b, 32, 0); }, false},
        BootCase{"total_below_fats", [](Bytes& b) { PutLE16(b, 19, 20); }, false},
        BootCase{"reserved_beyond_total", [](Bytes& b) { PutLE16(b, 14, 0xFFFF); }, false},
        BootCase{"fat_size_beyond_total", [](Bytes& b) { PutLE16(b, 22, 0); PutLE32(b, 36, 0xFFFFFFFF); }, false}),
    [](const auto& info) { return std::string(info.param.name); });

// ---------------------------------------------------------------------------------------
// Counts the image cannot hold.

TEST(FatAbsurdCounts, MoreClustersThanTheImageHoldsSweepsWhatIsThere)
{
    FatLayout layout = Layout(10000, false, "FAT16   ", 4);
    // Only 5,000 clusters and three sectors of the next one are in the image.
    const uint64_t bytes = (uint64_t(layout.FirstDataSector()) + 5000 * 4 + 3) * 512;
    // The data area starts at sector 191, so the image ends after 191 + 20,000 + 3 = 20,194
    // sectors. Cluster 5,002 needs four sectors and has three, so it stays out of the range.
    CTempFolder folder;
    auto driver = OpenLayout(folder, layout, bytes);
    ASSERT_TRUE(driver);
    EXPECT_EQ(driver->m_nFsKind, FS_FAT16);   // the file system's own count decides
    EXPECT_EQ(driver->m_nUnitCount, 10000u);
    EXPECT_EQ(driver->m_nFirstUnit, 0u);
    EXPECT_EQ(driver->m_nLastUnit, 5001u);    // clusters 2 .. 5001 lie wholly in the image
}

TEST(FatAbsurdCounts, ImageEndingBeforeTheDataAreaIsRefused)
{
    FatLayout layout = Layout(10000, false, "FAT16   ", 4);
    CTempFolder folder;
    EXPECT_FALSE(OpenLayout(folder, layout, 512));
    EXPECT_FALSE(OpenLayout(folder, layout, uint64_t(layout.reservedSectors + layout.FatSize()) * 512));
}

TEST(FatAbsurdCounts, UnitsBelowSectorZeroAreLeftOutOfTheRange)
{
    // Three sectors before the data area and four-sector clusters: unit 0 would begin
    // five sectors before the start of the volume, unit 1 one sector before it.
    FatLayout layout = Layout(3000, false, "FAT12   ", 4);
    // One reserved sector, one FAT sector and 16 * 32 = 512 bytes of root directory make the three
    // sectors before the data.
    layout.fatCount = 1;
    layout.rootEntries = 16;
    Bytes boot = layout.BootSector();
    PutLE16(boot, 22, 1);
    // The layout worked out its total with a FAT of 24 sectors, so the total must be set again
    // once the FAT size is patched. Left at 12,026 it would give 3,005 clusters instead of 3,000.
    const uint64_t total = 3 + 3000 * 4;
    PutLE16(boot, 19, uint16_t(total));
    CTempFolder folder;
    const auto path = folder.Path() / "volume.img";
    WriteSparseImage(path, total * 512, {{0, boot}});
    auto driver = OpenImageFile(path);
    ASSERT_TRUE(driver);
    EXPECT_EQ(driver->m_nFsKind, FS_FAT12);
    EXPECT_EQ(driver->Geometry().firstDataSector, 3u);
    EXPECT_EQ(driver->m_nFirstUnit, 2u);
    EXPECT_EQ(driver->m_nLastUnit, 3000u);
}

// A device that notes every read reaching past its end.
class CBoundsDevice : public CDevice {
public:
    explicit CBoundsDevice(DevicePtr inner) : m_pInner(std::move(inner)) {}
    bool ReadAt(uint64_t offset, void* buffer, size_t bytes) override
    {
        // Counted before the read is passed on, so it is noted whatever the inner device returns.
        // A read that ends exactly at Size() is within bounds.
        if (offset + bytes > m_pInner->Size())
            ++m_nOutOfRange;
        return m_pInner->ReadAt(offset, buffer, bytes);
    }
    uint64_t Size() const override { return m_pInner->Size(); }
    uint32_t SectorSize() const override { return m_pInner->SectorSize(); }
    const std::string& Path() const override { return m_pInner->Path(); }
    int m_nOutOfRange = 0;

private:
    DevicePtr m_pInner;
};

TEST(FatAbsurdCounts, SweepOfACutImageNeverReadsPastItsEnd)
{
    // The boot sector claims 4,000 clusters; the device ends in the middle of cluster 1,001.
    // Every cluster starts a JPEG scan that never ends, so the walker searches on for
    // its end marker as far as it is let.
    FatLayout layout = Layout(4000, false, "FAT12   ", 2);
    const uint64_t dataStart = uint64_t(layout.FirstDataSector()) * 512;
    // 1,000 whole clusters of 1,024 bytes and 700 bytes of the next, so units 2 .. 1001 are
    // complete.
    Bytes image(dataStart + 1000 * 1024 + 700, 0);
    const Bytes boot = layout.BootSector();
    std::copy(boot.begin(), boot.end(), image.begin());
    // FF D8 FF DA opens a JPEG and its scan, and no FF D9 follows to end it. The bound keeps all
    // four bytes inside the image; the cut-off last cluster gets them too, as its 700 bytes leave
    // room.
    for (uint64_t at = dataStart; at + 4 <= image.size(); at += 1024) {
        image[at] = 0xFF; image[at + 1] = 0xD8; image[at + 2] = 0xFF; image[at + 3] = 0xDA;
    }
    auto device = std::make_shared<CBoundsDevice>(std::make_shared<CMemoryDevice>(image));
    CFATDriver driver;
    ASSERT_TRUE(driver.AttachPartition(device, boot.data(), 0));
    ASSERT_TRUE(driver.Open(DRIVE_REMOVABLE, "card", true));
    EXPECT_EQ(driver.m_nLastUnit, 1001u);
    driver.m_typeSelection.SetAll(true);
    uint32_t found = 0;
    CRecordingObserver sink;
    EXPECT_TRUE(driver.SweepUnits(&sink, found));
    EXPECT_EQ(device->m_nOutOfRange, 0);
}

TEST(FatAttachPartition, OpensAPartitionInsideALargerDeviceAndNeedsItsBootSector)
{
    FatLayout layout = Layout(2000, false, "FAT12   ", 2);
    const uint32_t offset = 63;
    Bytes image((offset + layout.TotalSectors()) * 512, 0);
    const Bytes boot = layout.BootSector();
    std::copy(boot.begin(), boot.end(), image.begin() + offset * 512);
    auto device = std::make_shared<CMemoryDevice>(image);

    CFATDriver without;
    EXPECT_FALSE(without.Open(DRIVE_FIXED, "part", true));

    CFATDriver driver;
    ASSERT_TRUE(driver.AttachPartition(device, boot.data(), offset));
    ASSERT_TRUE(driver.Open(DRIVE_FIXED, "part", true));
    EXPECT_EQ(driver.m_nFsKind, FS_FAT12);
    EXPECT_EQ(driver.m_nLastUnit, 2000u);
    // The byte offset counts from the start of the device, so the partition's place is added: (63
    // + 65) * 512 = 65,536.
    EXPECT_EQ(driver.UnitByteOffset(2), uint64_t(offset + layout.FirstDataSector()) * 512);
}

TEST(FatTree, RootAndLostFiles)
{
    CTempFolder folder;
    auto driver = OpenLayout(folder, Layout(5000, false, "FAT16   ", 4));
    ASSERT_TRUE(driver);
    // No scan has run, so this is the tree that Open alone builds.
    ASSERT_TRUE(driver->m_pRoot);
    EXPECT_EQ(driver->m_pRoot->m_strName, "card");
    EXPECT_EQ(driver->m_pRoot->m_nStatus, FILE_STATUS_EXIST);
    EXPECT_EQ(driver->m_pRoot->m_tCreated, 0);
    ASSERT_EQ(driver->m_pRoot->ChildCount(), 1u);
    EXPECT_EQ(driver->m_pRoot->Child(0), driver->m_pLostFiles);
    EXPECT_EQ(driver->m_pLostFiles->m_strName, "LostFiles");
    EXPECT_EQ(driver->m_pLostFiles->m_pParent, driver->m_pRoot);
    EXPECT_EQ(driver->m_pLostFiles->m_nStatus, FILE_STATUS_EXIST);
    EXPECT_NE(driver->m_pLostFiles->m_tCreated, 0);
    EXPECT_EQ(driver->m_pLostFiles->m_tAccessed, driver->m_pLostFiles->m_tCreated);
    EXPECT_TRUE(driver->m_pLostFiles->HasSubdirectories(false));
    EXPECT_FALSE(driver->m_pRoot->HasSubdirectories(true));
    EXPECT_TRUE(driver->ShowsAccessTime());
    EXPECT_EQ(driver->GetFileSystemName(), "FAT16");
}

} // namespace
