// The Windows device lists, fed by a stand-in for the Win32 calls (no raw disk needed, so
// this runs on every system): which drive letters and physical drives are offered, with
// what names, types and numbers, and that a listed device's driver carries its number.
#include <gtest/gtest.h>

#include <map>
#include <set>

#include "sources/DeviceLists.h"
#include "platform/PathText.h"
#include "platform/Win32Drives.h"
#include "tests/fat/FATImageBuilder.h"
#include "TestSupport.h"

namespace fs = std::filesystem;

namespace {

// What a Windows machine reports, set up by each test.
class CFakeDriveCalls final : public IWin32DriveCalls {
public:
    struct Volume {
        uint32_t type = 3;
        bool answers = true;   // false: a card reader without a card
        Win32VolumeInformation information;
    };

    std::vector<std::string> LogicalDriveStrings() override { return m_roots; }
    uint32_t DriveType(const std::string& root) override
    {
        auto it = m_volumes.find(root);
        return it == m_volumes.end() ? 1 : it->second.type;   // 1: no root folder
    }
    bool VolumeInformation(const std::string& root, Win32VolumeInformation& out) override
    {
        ++m_volumeQuestions[root];
        auto it = m_volumes.find(root);
        if (it == m_volumes.end() || !it->second.answers)
            return false;
        out = it->second.information;
        return true;
    }
    bool QueryPhysicalDrive(uint32_t index, Win32PhysicalDrive& out) override
    {
        m_drivesAsked.push_back(index);
        auto it = m_drives.find(index);
        if (it == m_drives.end())
            return false;
        out = it->second;
        return true;
    }

    void AddVolume(const std::string& root, uint32_t type, const std::string& fileSystem, const std::string& label = {})
    {
        m_roots.push_back(root);
        m_volumes[root] = Volume{type, true, {label, fileSystem}};
    }

    std::vector<std::string> m_roots;
    std::map<std::string, Volume> m_volumes;
    std::map<uint32_t, Win32PhysicalDrive> m_drives;
    std::map<std::string, int> m_volumeQuestions;
    std::vector<uint32_t> m_drivesAsked;
};

// "volume \\.\E: 'E:\ (CAMERA)' removable E" / "drive \\.\PhysicalDrive2 'Cruzer' fixed 2"
std::string Row(const ListedDevice& d)
{
    std::string row = std::string(d.wholeDrive ? "drive " : "volume ") + d.devicePath + " '" + d.displayName + "' " +
                      (d.driveType == DRIVE_REMOVABLE ? "removable" : d.driveType == DRIVE_FIXED ? "fixed" : "unknown");
    if (d.wholeDrive)
        row += " " + std::to_string(d.drive);
    else
        row += std::string(" ") + char(d.drive) + " " + d.fsType;
    return row;
}

std::vector<std::string> Listing(const std::shared_ptr<CFakeDriveCalls>& calls)
{
    CWin32StorageBackend backend(calls);
    StorageInventory inventory;
    EXPECT_TRUE(backend.Inventory(inventory));
    EXPECT_FALSE(backend.OpensForUser());
    ListingContext context;
    context.canOpenDirectly = [](const std::string&) { return true; };
    std::vector<std::string> rows;
    for (const ListedDevice& device : ChooseDevices(inventory, context))
        rows.push_back(Row(device));
    return rows;
}

TEST(Win32Volumes, FixedAndRemovableFatNtfsAndExFatVolumesWithTheirLettersAndLabels)
{
    auto calls = std::make_shared<CFakeDriveCalls>();
    calls->AddVolume("C:\\", 3, "NTFS", "Windows");
    calls->AddVolume("D:\\", 5, "CDFS", "DVD");            // optical: not a fixed or removable drive
    calls->AddVolume("E:\\", 2, "FAT", "CAMERA");
    calls->AddVolume("F:\\", 2, "FAT32");                  // no label
    calls->AddVolume("G:\\", 2, "exFAT", "BIG");
    calls->AddVolume("H:\\", 4, "NTFS", "Share");          // a network drive
    calls->AddVolume("I:\\", 2, "FAT");                    // a card reader without a card
    calls->m_volumes["I:\\"].answers = false;
    calls->AddVolume("J:\\", 3, "ReFS", "Pool");
    calls->AddVolume("K:\\", 6, "FAT", "RAMDISK");
    calls->AddVolume("L:\\", 2, "fat", "LOWER");           // the name is compared exactly
    calls->AddVolume("M:\\", 3, "NTFS ", "SPACE");
    EXPECT_EQ(Listing(calls), (std::vector<std::string>{
                                  "volume \\\\.\\C: 'C:\\ (Windows)' fixed C ntfs",
                                  "volume \\\\.\\E: 'E:\\ (CAMERA)' removable E vfat",
                                  "volume \\\\.\\F: 'F:\\' removable F vfat",
                                  "volume \\\\.\\G: 'G:\\ (BIG)' removable G exfat",
                              }));
    // The volume information is asked only of fixed and removable drives.
    EXPECT_EQ(calls->m_volumeQuestions.count("D:\\"), 0u);
    EXPECT_EQ(calls->m_volumeQuestions.count("H:\\"), 0u);
    EXPECT_EQ(calls->m_volumeQuestions["I:\\"], 1);
}

TEST(Win32Volumes, OnlyDriveRootsAreTaken)
{
    auto calls = std::make_shared<CFakeDriveCalls>();
    calls->AddVolume("E:\\", 2, "FAT", "CAMERA");
    calls->AddVolume("\\\\?\\Volume{1234}\\", 2, "FAT", "HIDDEN");
    calls->AddVolume("", 2, "FAT", "EMPTY");
    EXPECT_EQ(Listing(calls), std::vector<std::string>{"volume \\\\.\\E: 'E:\\ (CAMERA)' removable E vfat"});
}

TEST(Win32PhysicalDrives, EveryNumberUpToTheLimitIsTriedAndGapsAreSkipped)
{
    auto calls = std::make_shared<CFakeDriveCalls>();
    calls->m_drives[0] = {"Samsung SSD 980", 12, 500107862016};
    calls->m_drives[2] = {"Cruzer Blade", 11, 16008609792};   // number 1 was unplugged
    calls->m_drives[3] = {"", 12, 1 << 20};                  // no product identification
    calls->m_drives[5] = {"Odd", 0, 1 << 20};                // a media type of another kind
    calls->m_drives[6] = {"SD Reader", 11, 0};                // no card: nothing to read
    calls->m_drives[127] = {"Last", 12, 1 << 20};
    EXPECT_EQ(Listing(calls), (std::vector<std::string>{
                                  "drive \\\\.\\PhysicalDrive0 'Samsung SSD 980' fixed 0",
                                  "drive \\\\.\\PhysicalDrive2 'Cruzer Blade' removable 2",
                                  "drive \\\\.\\PhysicalDrive3 '\\\\.\\PhysicalDrive3' fixed 3",
                                  "drive \\\\.\\PhysicalDrive5 'Odd' fixed 5",
                                  "drive \\\\.\\PhysicalDrive127 'Last' fixed 127",
                              }));
    ASSERT_EQ(calls->m_drivesAsked.size(), PHYSICAL_DRIVE_LIMIT);
    EXPECT_EQ(calls->m_drivesAsked.front(), 0u);
    EXPECT_EQ(calls->m_drivesAsked.back(), PHYSICAL_DRIVE_LIMIT - 1);
}

TEST(Win32PhysicalDrives, VolumesComeBeforeDrives)
{
    auto calls = std::make_shared<CFakeDriveCalls>();
    calls->m_drives[1] = {"Card Reader", 7, 1 << 30};
    calls->AddVolume("E:\\", 2, "FAT", "CAMERA");
    EXPECT_EQ(Listing(calls), (std::vector<std::string>{
                                  "volume \\\\.\\E: 'E:\\ (CAMERA)' removable E vfat",
                                  "drive \\\\.\\PhysicalDrive1 'Card Reader' removable 1",
                              }));
}

struct FileSystemNameCase {
    const char* name;
    const char* fsType;
};

class Win32FileSystemNameTest : public ::testing::TestWithParam<FileSystemNameCase> {};

TEST_P(Win32FileSystemNameTest, PicksTheVolumeDriver)
{
    EXPECT_EQ(VolumeFsTypeOf(GetParam().name), GetParam().fsType);
}

INSTANTIATE_TEST_SUITE_P(Table, Win32FileSystemNameTest,
                         ::testing::Values(FileSystemNameCase{"FAT", "vfat"}, FileSystemNameCase{"FAT32", "vfat"},
                                           FileSystemNameCase{"FAT12", "vfat"}, FileSystemNameCase{"NTFS", "ntfs"},
                                           FileSystemNameCase{"exFAT", "exfat"}, FileSystemNameCase{"CDFS", ""},
                                           FileSystemNameCase{"UDF", ""}, FileSystemNameCase{"ntfs", ""},
                                           FileSystemNameCase{"NTFS5", ""}, FileSystemNameCase{"EXFAT", ""},
                                           FileSystemNameCase{"", ""}));

TEST(Win32MediaType, RemovableKindsFixedMediaAndTheRest)
{
    for (uint32_t type = 1; type <= 11; ++type)
        EXPECT_EQ(DriveTypeOfMedia(type), 2u) << type;
    EXPECT_EQ(DriveTypeOfMedia(12), 3u);
    EXPECT_EQ(DriveTypeOfMedia(0), 0u);
    EXPECT_EQ(DriveTypeOfMedia(13), 0u);
    EXPECT_EQ(DriveTypeOfMedia(0x20), 0u);
}

// A listed device becomes a driver that carries the system's number for it: a volume its
// drive letter, a physical drive its number; devices the system does not number are
// numbered in list order.
TEST(ListedDrive, TheDriverCarriesTheDriveLetterOrTheDriveNumber)
{
    CTempFolder folder;
    FatLayout layout;
    const fs::path fat = folder.Path() / "fat.img";
    WriteSparseImage(fat, layout.ImageBytes(), {{0, layout.BootSector()}});
    const fs::path raw = folder.Path() / "raw.img";
    WriteSparseImage(raw, 64 * 1024, {});

    ListedDevice volume;
    volume.devicePath = PathUtf8(fat);
    volume.displayName = "E:\\ (CAMERA)";
    volume.fsType = "vfat";
    volume.driveType = DRIVE_REMOVABLE;
    volume.drive = 'E';
    ListedDevice numbered;
    numbered.wholeDrive = true;
    numbered.devicePath = PathUtf8(raw);
    numbered.displayName = "Cruzer Blade";
    numbered.drive = 7;
    ListedDevice unnumbered = numbered;
    unnumbered.drive = 0xFF;

    DriverList volumes, drives;
    EnumerateDevices({volume, numbered, unnumbered, unnumbered}, volumes, drives);
    ASSERT_EQ(volumes.size(), 1u);
    ASSERT_EQ(drives.size(), 3u);
    EXPECT_EQ(volumes[0]->m_cDrive, 'E');
    EXPECT_EQ(volumes[0]->GetFileSystemName(), "FAT16");
    EXPECT_EQ(volumes[0]->m_nDriveType, uint32_t(DRIVE_REMOVABLE));
    EXPECT_EQ(drives[0]->m_cDrive, 7);
    EXPECT_EQ(drives[1]->m_cDrive, 1);
    EXPECT_EQ(drives[2]->m_cDrive, 2);

    std::string error;
    auto opened = OpenListedDevice(volume, error);
    ASSERT_TRUE(opened) << error;
    EXPECT_EQ(opened->m_cDrive, 'E');
}

TEST(Win32DevicePaths, VolumesByLetterDrivesByNumber)
{
    EXPECT_EQ(VolumeDevicePath('e'), "\\\\.\\E:");
    EXPECT_EQ(VolumeDevicePath('Z'), "\\\\.\\Z:");
    EXPECT_EQ(PhysicalDrivePath(0), "\\\\.\\PhysicalDrive0");
    EXPECT_EQ(PhysicalDrivePath(127), "\\\\.\\PhysicalDrive127");
}

} // namespace
