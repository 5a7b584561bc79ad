// What the user names as a scan source on Windows (a drive letter, a volume or physical
// drive path, an image file), and the destination check: the same drive letter is the
// same volume; an image is never the disk it is stored on.
#include <gtest/gtest.h>

#include <fstream>

#include "platform/DiskIdentity.h"
#include "platform/PathText.h"
#include "platform/SourceLookup.h"
#include "tests/TestFolders.h"

namespace fs = std::filesystem;

namespace {

struct VolumeNameCase {
    const char* path;
};

class Win32VolumeSourceTest : public ::testing::TestWithParam<VolumeNameCase> {};

TEST_P(Win32VolumeSourceTest, ADriveLetterIsTheVolume)
{
    SourceFacts facts;
    std::string error;
    ASSERT_TRUE(LookUpSource(GetParam().path, facts, error)) << error;
    EXPECT_EQ(facts.devicePath, "\\\\.\\C:");
    EXPECT_EQ(facts.mountPoint, "C:\\");
    EXPECT_TRUE(facts.isDevice);
    EXPECT_EQ(facts.drive, 'C');
}

INSTANTIATE_TEST_SUITE_P(Table, Win32VolumeSourceTest,
                         ::testing::Values(VolumeNameCase{"C:"}, VolumeNameCase{"c:"}, VolumeNameCase{"C:\\"},
                                           VolumeNameCase{"c:/"}, VolumeNameCase{"\\\\.\\C:"},
                                           VolumeNameCase{"\\\\.\\c:"}, VolumeNameCase{"\\\\?\\C:"}));

TEST(Win32Source, APhysicalDriveByItsNumber)
{
    SourceFacts facts;
    std::string error;
    ASSERT_TRUE(LookUpSource("\\\\.\\PhysicalDrive3", facts, error)) << error;
    EXPECT_EQ(facts.devicePath, "\\\\.\\PhysicalDrive3");
    EXPECT_TRUE(facts.mountPoint.empty());
    EXPECT_TRUE(facts.isDevice);
    EXPECT_EQ(facts.drive, 3);
    ASSERT_TRUE(LookUpSource("\\\\.\\physicaldrive12", facts, error)) << error;
    EXPECT_EQ(facts.devicePath, "\\\\.\\PhysicalDrive12");
    EXPECT_EQ(facts.drive, 12);
    // Not a number the lists know: another device path, opened as given.
    ASSERT_TRUE(LookUpSource("\\\\.\\PhysicalDrive128", facts, error)) << error;
    EXPECT_EQ(facts.devicePath, "\\\\.\\PhysicalDrive128");
    EXPECT_EQ(facts.drive, 0xFF);
}

class Win32FileSourceTest : public ::testing::Test {
protected:
    void SetUp() override { m_folder = MakeUniqueFolder(fs::temp_directory_path(), "snapmend-source-"); }
    void TearDown() override
    {
        std::error_code error;
        fs::remove_all(m_folder, error);
    }
    fs::path m_folder;
};

TEST_F(Win32FileSourceTest, AnImageIsReadAsItIs)
{
    const std::string image = PathUtf8(m_folder) + "\\card \xC3\xA9.img";
    std::ofstream(Utf8Path(image), std::ios::binary) << std::string(4096, '\0');
    SourceFacts facts;
    std::string error;
    ASSERT_TRUE(LookUpSource(image, facts, error)) << error;
    EXPECT_EQ(facts.devicePath, image);
    EXPECT_FALSE(facts.isDevice);
    EXPECT_TRUE(facts.mountPoint.empty());
    EXPECT_EQ(facts.drive, 0xFF);
    EXPECT_FALSE(facts.fileSystem.opened);   // the drivers' boot-sector tests decide
}

TEST_F(Win32FileSourceTest, MissingFilesAndFoldersGiveOneLineReasons)
{
    SourceFacts facts;
    std::string error;
    const std::string missing = PathUtf8(m_folder / "missing.img");
    EXPECT_FALSE(LookUpSource(missing, facts, error));
    EXPECT_EQ(error, missing + ": no such file or device");
    const std::string folder = PathUtf8(m_folder);
    EXPECT_FALSE(LookUpSource(folder, facts, error));
    EXPECT_EQ(error, folder + ": a folder, not a device, a disk image or the drive letter of a volume");
}

// The check compares drive letters: a folder on C: lies on the scanned volume C:, also
// one that does not exist yet; a folder on another letter does not.
TEST_F(Win32FileSourceTest, TheSameDriveLetterIsTheSameVolume)
{
    const DiskIdentity scanned = DiskOfDevice("\\\\.\\C:");
    EXPECT_EQ(scanned.volume, "C:");
    EXPECT_TRUE(SameDisk(scanned, DiskOfFolder("C:\\")));
    EXPECT_TRUE(SameDisk(scanned, DiskOfFolder("c:\\windows")));
    EXPECT_TRUE(SameDisk(scanned, DiskOfFolder("C:\\not\\there\\yet")));
    const std::string other = PathUtf8(m_folder);
    if (std::toupper(static_cast<unsigned char>(other[0])) != 'C')
        EXPECT_FALSE(SameDisk(scanned, DiskOfFolder(other))) << other;
    // Scanning a physical drive: the letters say nothing; the disk under each volume does.
    const DiskIdentity drive = DiskOfDevice("\\\\.\\PhysicalDrive1");
    EXPECT_EQ(drive.disk, "PhysicalDrive1");
    EXPECT_TRUE(drive.volume.empty());
}

TEST_F(Win32FileSourceTest, AnImageIsNeverTheDiskItIsStoredOn)
{
    const fs::path image = m_folder / "card.img";
    std::ofstream(image, std::ios::binary) << std::string(4096, '\0');
    const DiskIdentity scanned = DiskOfDevice(PathUtf8(image));
    EXPECT_TRUE(scanned.volume.empty());
    EXPECT_TRUE(scanned.disk.empty());
    EXPECT_FALSE(SameDisk(scanned, DiskOfFolder(PathUtf8(m_folder))));
}

TEST_F(Win32FileSourceTest, AFolderThatTakesFilesAndOneThatIsMissing)
{
    std::string reason;
    EXPECT_TRUE(FolderTakesFiles(PathUtf8(m_folder), reason)) << reason;
    EXPECT_TRUE(fs::is_empty(m_folder));   // the probe is gone again
    EXPECT_FALSE(FolderTakesFiles(PathUtf8(m_folder / "missing"), reason));
    EXPECT_FALSE(reason.empty());
}

} // namespace
