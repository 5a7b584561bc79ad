// End to end on FAT images made by mkfs.fat and mtools: open the image as a volume,
// sweep it for JPEGs, and compare every find, live or deleted, with its original.
#include <gtest/gtest.h>

#include <algorithm>
#include <map>

#include "sources/DriverFactory.h"
#include "exfat/ExFATDriver.h"
#include "fat/FATDriver.h"
#include "fat/FATFile.h"
#include "ntfs/NTFSDriver.h"
#include "platform/MemoryDevice.h"
#include "tests/engine/TestSupport.h"
#include "tests/fat/FatFixtures.h"
#include "tests/fat/VolumeTestSupport.h"

namespace {

// File names of the originals in the fixtures' pictures folder. A new entry needs the expected
// count of 5 in the sweep test raised too, and the picture put on the images that test opens.
const char* const kPictures[] = {"a.jpg", "b.jpg", "c.jpg", "d.jpg", "e.jpg"};

// Reads each find's bytes (into the found-file buffer), as the scan page does for its
// thumbnail.
class CThumbnailSink : public CRecordingObserver {
public:
    // Copies the find's bytes before the base class records the event, then returns the base's
    // verdict, so this class adds a read but no decision of its own.
    FindVerdict OnFound(CFSFile& find, CFindBytes& bytes) override
    {
        const std::span<const uint8_t> content = bytes.Read();
        m_thumbnailBytes[&find] = Bytes(content.begin(), content.end());
        return CRecordingObserver::OnFound(find, bytes);
    }
    // Keyed by the find's address, the same pointer Finds() returns later. Looking up a find that
    // was not reported yields empty bytes, which then differ from the non-empty original.
    std::map<CFSFile*, Bytes> m_thumbnailBytes;
};

struct FatImageCase {
    // Stem of both the .img and the .deleted file, and the suffix of the test's name, so it has to
    // be unique and made of letters, digits and underscores.
    const char* name;
    uint32_t fsKind;
    uint32_t unitBytes;
};

class FatVolumeTest : public ::testing::TestWithParam<FatImageCase> {};

TEST_P(FatVolumeTest, EveryPictureLiveOrDeletedIsFoundWhole)
{
    const FatImageCase& c = GetParam();
    const auto image = FatFixtures() / (std::string(c.name) + ".img");

    std::unique_ptr<CLogicalDriver> driver = CreateVolumeDriver("vfat");
    // Stops here on a null pointer as well as on another driver type, since the cast gives null
    // for both; the lines below dereference the driver.
    ASSERT_TRUE(dynamic_cast<CFATDriver*>(driver.get()));
    driver->m_strDevicePath = image.string();
    ASSERT_TRUE(driver->Open(DRIVE_REMOVABLE, "card", false));
    EXPECT_EQ(driver->m_nFsKind, c.fsKind);
    EXPECT_EQ(driver->m_nUnitBytes, c.unitBytes);

    CThumbnailSink sink;
    uint32_t found = 0;
    ASSERT_TRUE(driver->SweepUnits(&sink, found));
    EXPECT_EQ(found, 5u);
    // First and last unit both belong to the sweep, hence the + 1: units 2 to 101 make 100. The
    // cast makes the sum 64-bit.
    const uint64_t units = uint64_t(driver->m_nLastUnit) - driver->m_nFirstUnit + 1;
    ASSERT_GE(sink.m_progress.size(), 3u);
    EXPECT_EQ(sink.m_progress.back(), (ScanProgressEvent{ScanPhase::Sweeping, units, units}));   // the last unit

    // The list is only checked to hold a name, which shows that the image has deleted pictures at
    // all; the loop then asks for all five whatever their state.
    const std::vector<std::string> deleted = ReadLines(FatFixtures() / (std::string(c.name) + ".deleted"));
    EXPECT_FALSE(deleted.empty());
    const std::vector<CFSFile*> finds = Finds(*driver);
    CTempFolder saved;
    for (const char* picture : kPictures) {
        SCOPED_TRACE(picture);
        const Bytes original = ReadFileBytes(FatFixtures() / "pictures" / picture);
        ASSERT_FALSE(original.empty());
        // Finds are matched by content, not by name, so the order and the names the sweep gives
        // them do not matter here.
        const auto match = std::find_if(finds.begin(), finds.end(),
                                        [&](CFSFile* f) { return ReadContentOf(*f) == original; });
        ASSERT_NE(match, finds.end()) << "not found";
        CFSFile* find = *match;
        EXPECT_EQ(find->m_nSize, original.size());
        // Rounded up to whole units: 5000 bytes in 2048-byte units give 7047 / 2048 = 3 units,
        // 6144 bytes, while exactly 4096 bytes stay 4096.
        EXPECT_EQ(find->m_nSizeOnDisk, (original.size() + c.unitBytes - 1) / c.unitBytes * c.unitBytes);
        EXPECT_EQ(find->GetType(), "JPG");
        EXPECT_EQ(sink.m_thumbnailBytes[find], original);
        // Saved byte for byte.
        bool replaceAll = false;
        ASSERT_EQ(find->SaveTo(saved.Path().string() + "/", false, nullptr, &replaceAll).result, SaveResult::Saved);
        EXPECT_EQ(ReadFileBytes(saved.Path() / find->m_strName), original);
    }
}

INSTANTIATE_TEST_SUITE_P(Images, FatVolumeTest,
                         ::testing::Values(FatImageCase{"fat12", FS_FAT12, 2048},
                                           FatImageCase{"fat16", FS_FAT16, 2048},
                                           FatImageCase{"fat32", FS_FAT32, 4096},
                                           FatImageCase{"fat32_4k", FS_FAT32, 4096}),
                         [](const auto& info) { return std::string(info.param.name); });

// Compares each find with one straight stretch of the raw image, which can only match when the
// find's content lies in one piece from its offset on.
TEST(FatVolume, ContentOffsetPointsAtTheFindInTheImage)
{
    auto driver = std::make_unique<CFATDriver>();
    driver->m_strDevicePath = (FatFixtures() / "fat16.img").string();
    ASSERT_TRUE(driver->Open(DRIVE_REMOVABLE, "card", false));
    uint32_t found = 0;
    ASSERT_TRUE(driver->SweepUnits(nullptr, found));
    const Bytes image = ReadFileBytes(FatFixtures() / "fat16.img");
    for (CFSFile* find : Finds(*driver)) {
        const Bytes content = ReadContentOf(*find);
        ASSERT_LE(find->GetContentOffset() + content.size(), image.size());
        EXPECT_TRUE(std::equal(content.begin(), content.end(), image.begin() + find->GetContentOffset()));
    }
}

// The boot sector still describes the full volume while the file ends early, so the driver has to
// take its last unit from the bytes that exist.
TEST(FatVolume, TruncatedImageOpensAndSweepsWhatIsLeft)
{
    CTempFolder folder;
    const Bytes image = ReadFileBytes(FatFixtures() / "fat16.img");
    const auto cut = folder.Path() / "cut.img";
    // Keep the first 300 KiB: the FATs, the root and the first data clusters.
    WriteSparseImage(cut, 300 * 1024, {{0, Bytes(image.begin(), image.begin() + 300 * 1024)}});
    CFATDriver driver;
    driver.m_strDevicePath = cut.string();
    ASSERT_TRUE(driver.Open(DRIVE_REMOVABLE, "card", false));
    EXPECT_EQ(driver.m_nFsKind, FS_FAT16);
    EXPECT_LT(driver.m_nLastUnit, driver.m_nUnitCount);
    // The last unit has to end inside the file: with 2048-byte units it may start at byte 305152
    // at the latest, as 307200 - 2048 = 305152.
    EXPECT_LE(driver.UnitByteOffset(driver.m_nLastUnit) + driver.m_nUnitBytes, 300u * 1024);
    uint32_t found = 0;
    CRecordingObserver sink;
    EXPECT_TRUE(driver.SweepUnits(&sink, found));
    for (CFSFile* find : Finds(driver))
        EXPECT_LE(find->GetContentOffset() + find->m_nSize, 300u * 1024);
}

// The factory: which driver a file-system name gets.
struct FactoryCase {
    const char* fsType;
    const char* expect;   // "fat", "ntfs" or ""
};

class VolumeDriverFactoryTest : public ::testing::TestWithParam<FactoryCase> {};

TEST_P(VolumeDriverFactoryTest, NameChoosesTheDriver)
{
    const FactoryCase& c = GetParam();
    std::unique_ptr<CLogicalDriver> driver = CreateVolumeDriver(c.fsType);
    // Each cast of a null pointer gives null, so a null driver falls through to the last branch,
    // while an unexpected type shows up as "other" in the failure message.
    const std::string got = dynamic_cast<CFATDriver*>(driver.get())    ? "fat"
                            : dynamic_cast<CNTFSDriver*>(driver.get()) ? "ntfs"
                            : dynamic_cast<CExFATDriver*>(driver.get()) ? "exfat"
                            : driver                                   ? "other"
                                                                       : "";
    EXPECT_EQ(got, c.expect);
}

INSTANTIATE_TEST_SUITE_P(Names, VolumeDriverFactoryTest,
                         ::testing::Values(FactoryCase{"vfat", "fat"}, FactoryCase{"msdos", "fat"},
                                           FactoryCase{"FAT", "fat"}, FactoryCase{"FAT32", "fat"},
                                           FactoryCase{"fat16", "fat"}, FactoryCase{"ntfs", "ntfs"},
                                           FactoryCase{"ntfs3", "ntfs"}, FactoryCase{"NTFS", "ntfs"},
                                           FactoryCase{"fuseblk", "ntfs"}, FactoryCase{"exfat", "exfat"},
                                           FactoryCase{"exFAT", "exfat"},
                                           FactoryCase{"ext4", ""}, FactoryCase{"udf", ""},
                                           FactoryCase{"iso9660", ""}, FactoryCase{"", ""}));

// Recognised by the drivers' boot-sector tests alone; when sector 0 cannot be read, FAT32
// opens from its copy in sector 6, while FAT12/16, which keep none, do not open.
struct BackupBootCase {
    const char* name;
    uint32_t fsKind;
    bool sector0Fails;
    bool opens;
    // Number of the sector the boot sector was taken from, 0 or 6. Not compared when opens is
    // false, as the test returns before it.
    uint64_t bootSectorSource;
};

class BackupBootTest : public ::testing::TestWithParam<BackupBootCase> {};

TEST_P(BackupBootTest, RecognisedByItsBootSectorOrItsBackup)
{
    const BackupBootCase& c = GetParam();
    const Bytes image = ReadFileBytes(FatFixtures() / (std::string(c.name) + ".img"));
    ASSERT_FALSE(image.empty());
    auto device = std::make_shared<CFailingRangeDevice>(std::make_shared<CMemoryDevice>(image));
    // Only sector 0, bytes 0 to 511, becomes unreadable; the copy in sector 6 starts at byte 3072
    // and can still be read.
    if (c.sector0Fails)
        device->FailRange(0, 512);
    std::unique_ptr<CLogicalDriver> driver = RecogniseVolume(device, "card.img", "", "card", DRIVE_REMOVABLE);
    ASSERT_EQ(driver != nullptr, c.opens);
    if (!driver)
        return;
    EXPECT_EQ(driver->m_nFsKind, c.fsKind);
    const auto* volume = dynamic_cast<const CVolumeDriver*>(driver.get());
    ASSERT_TRUE(volume);
    EXPECT_EQ(volume->BootSectorSource(), c.bootSectorSource);
    CRecordingObserver sink;
    uint32_t found = 0;
    ASSERT_TRUE(driver->SweepUnits(&sink, found));
    EXPECT_GT(found, 0u);
}

INSTANTIATE_TEST_SUITE_P(Images, BackupBootTest,
                         ::testing::Values(BackupBootCase{"fat16", FS_FAT16, false, true, 0},
                                           BackupBootCase{"fat32", FS_FAT32, false, true, 0},
                                           BackupBootCase{"fat32", FS_FAT32, true, true, 6},
                                           BackupBootCase{"fat16", FS_FAT16, true, false, 0},
                                           BackupBootCase{"fat12", FS_FAT12, true, false, 0}),
                         [](const auto& info) {
                             // fat16 and fat32 appear twice each, and GoogleTest wants unique
                             // names; the suffix tells the readable and the unreadable case apart.
                             return std::string(info.param.name) + (info.param.sector0Fails ? "_sector0_unreadable" : "");
                         });

// The factory goes by the name alone and hands out an NTFS driver for a FAT image; Open() is where
// the content is checked and refused.
TEST(VolumeDriverFactory, EachDriverRefusesTheOtherFileSystem)
{
    const auto fat = FatFixtures() / "fat32.img";
    auto asNtfs = CreateVolumeDriver("ntfs");
    asNtfs->m_strDevicePath = fat.string();
    EXPECT_FALSE(asNtfs->Open(DRIVE_FIXED, "x", false));
    // A fuseblk mount over a FAT volume is not taken for NTFS either.
    auto asFuse = CreateVolumeDriver("fuseblk");
    asFuse->m_strDevicePath = fat.string();
    EXPECT_FALSE(asFuse->Open(DRIVE_FIXED, "x", false));
}

} // namespace
