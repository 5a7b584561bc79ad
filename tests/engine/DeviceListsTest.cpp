// The pieces of the device lists and of opening a scan source: the mount table, the
// whole disks under /sys/block, sector clamping, names, and the one-line errors.
#include <gtest/gtest.h>

#include <fstream>
#include <sstream>

#include "sources/DeviceLists.h"
#include "engine/DirEntry.h"
#include "sources/Source.h"
#include "TestSupport.h"

namespace fs = std::filesystem;

namespace {

TEST(MountInfo, ParsesTypeSourceAndEscapedMountPoints)
{
    std::istringstream table(
        "22 1 8:1 / / rw,relatime shared:1 - ext4 /dev/sda1 rw\n"
        "40 22 8:17 / /media/me/MY\\040CARD rw,nosuid shared:9 master:2 - vfat /dev/sdb1 rw,fmask=0022\n"
        "41 22 0:5 / /proc rw - proc proc rw\n"
        "42 22 8:33 / /mnt/win rw - fuseblk /dev/sdc1 rw,user_id=0\n"
        "broken line\n");
    const auto mounts = ParseMountInfo(table);
    ASSERT_EQ(mounts.size(), 4u);
    EXPECT_EQ(mounts[0].mountPoint, "/");
    EXPECT_EQ(mounts[1].mountPoint, "/media/me/MY CARD");
    EXPECT_EQ(mounts[1].fsType, "vfat");
    EXPECT_EQ(mounts[1].source, "/dev/sdb1");
    EXPECT_EQ(mounts[2].source, "proc");
    EXPECT_EQ(mounts[3].fsType, "fuseblk");
}

TEST(VolumeFileSystem, OnlyFatAndNtfsGetADriver)
{
    const struct {
        const char* mountType;
        const char* probed;
        const char* result;
    } table[] = {{"vfat", "", "vfat"},          {"msdos", "vfat", "vfat"},    {"ntfs", "", "ntfs"},
                 {"ntfs3", "ntfs", "ntfs"},      {"fuseblk", "ntfs", "ntfs"}, {"fuseblk", "exfat", ""},
                 {"exfat", "exfat", ""},         {"udf", "", ""},             {"iso9660", "", ""}};
    for (const auto& row : table)
        EXPECT_EQ(VolumeFileSystemFor(row.mountType, row.probed), row.result) << row.mountType;
}

TEST(VolumeDisplayName, MountPointWithTheLabelInParentheses)
{
    EXPECT_EQ(VolumeDisplayName("/media/me/CAMERA", "CAMERA"), "/media/me/CAMERA (CAMERA)");
    EXPECT_EQ(VolumeDisplayName("/mnt/card", ""), "/mnt/card");
}

TEST(SectorCount, IsClampedToWhat32BitUnitsAddress)
{
    const struct {
        uint64_t bytes;
        uint32_t sectors;
    } table[] = {{0, 0},
                 {511, 0},
                 {1000, 1},
                 {uint64_t(0xFFFFFFFF) * 512, 0xFFFFFFFF},
                 {uint64_t(1) << 41, 0xFFFFFFFF},   // 2 TiB: 2^32 sectors would wrap to 0
                 {uint64_t(6) << 40, 0xFFFFFFFF}};
    for (const auto& row : table)
        EXPECT_EQ(ClampedSectorCount(row.bytes), row.sectors) << row.bytes;
}

TEST(WholeDiskNames, TakeDisksAndLeaveOutPartitionsAndVirtualDevices)
{
    for (const char* name : {"sda", "sdab", "mmcblk0", "nvme0n1", "nvme1n12", "vda", "xvdb", "hdc"})
        EXPECT_TRUE(IsWholeDiskName(name)) << name;
    for (const char* name : {"sda1", "loop0", "ram0", "zram0", "mmcblk0p1", "mmcblk0boot0", "mmcblk0rpmb",
                             "nvme0n1p2", "nvme0c0n1", "dm-0", "md0", "sr0", ""})
        EXPECT_FALSE(IsWholeDiskName(name)) << name;
}

void WriteLine(const fs::path& path, const std::string& text)
{
    fs::create_directories(path.parent_path());
    std::ofstream(path) << text << "\n";
}

TEST(WholeDisks, ReadModelAndRemovableFlagFromSysfs)
{
    CTempFolder sys;
    const fs::path root = sys.Path();
    WriteLine(root / "sdb/device/model", "Card Reader     ");
    WriteLine(root / "sdb/removable", "1");
    WriteLine(root / "mmcblk0/device/name", "SD32G");
    WriteLine(root / "mmcblk0/removable", "0");
    WriteLine(root / "vda/removable", "0");   // virtio: no model
    WriteLine(root / "loop0/removable", "0");
    WriteLine(root / "sda1/removable", "0");
    const auto disks = ListWholeDisks(root.string());
    ASSERT_EQ(disks.size(), 3u);
    EXPECT_EQ(disks[0].name, "mmcblk0");
    EXPECT_EQ(disks[0].model, "SD32G");
    EXPECT_FALSE(disks[0].removable);
    EXPECT_EQ(disks[1].name, "sdb");
    EXPECT_EQ(disks[1].devicePath, "/dev/sdb");
    EXPECT_EQ(disks[1].model, "Card Reader");
    EXPECT_TRUE(disks[1].removable);
    EXPECT_EQ(disks[2].name, "vda");
    EXPECT_EQ(disks[2].model, "");
}

TEST(SourceKind, ParsesTheFourNames)
{
    SourceKind kind;
    EXPECT_TRUE(ParseSourceKind("auto", kind));
    EXPECT_EQ(kind, SourceKind::Auto);
    EXPECT_TRUE(ParseSourceKind("ntfs", kind));
    EXPECT_EQ(kind, SourceKind::Ntfs);
    EXPECT_FALSE(ParseSourceKind("FAT", kind));
    EXPECT_FALSE(ParseSourceKind("", kind));
}

class SourceTest : public ::testing::Test {
protected:
    std::string Image(const std::string& name, size_t bytes)
    {
        const fs::path path = m_folder.Path() / name;
        std::ofstream out(path, std::ios::binary);
        const auto data = RandomBytes(bytes);
        out.write(reinterpret_cast<const char*>(data.data()), static_cast<std::streamsize>(data.size()));
        return path.string();
    }
    CTempFolder m_folder;
};

TEST_F(SourceTest, AnImageOpensRawOverItsWholeLength)
{
    const std::string path = Image("card.img", 1000 * 512 + 100);
    std::string error;
    auto driver = OpenSource(path, SourceKind::Raw, error);
    ASSERT_TRUE(driver) << error;
    EXPECT_EQ(driver->GetFileSystemName(), "VIRTUAL FS");
    EXPECT_EQ(driver->m_nUnitCount, 1000u);
    EXPECT_EQ(driver->m_nFirstUnit, 2u);
    EXPECT_EQ(driver->m_nLastUnit, 999u);
    EXPECT_EQ(driver->m_strDevicePath, path);
    EXPECT_EQ(driver->m_pRoot->m_strName, path);

    auto automatic = OpenSource(path, SourceKind::Auto, error);
    ASSERT_TRUE(automatic) << error;
    EXPECT_EQ(automatic->GetFileSystemName(), "VIRTUAL FS");
}

TEST_F(SourceTest, BadSourcesGiveOneLineReasons)
{
    std::string error;
    EXPECT_FALSE(OpenSource(m_folder.Path().string() + "/missing.img", SourceKind::Auto, error));
    EXPECT_EQ(error, m_folder.Path().string() + "/missing.img: no such file or device");

    EXPECT_FALSE(OpenSource(m_folder.Path().string(), SourceKind::Auto, error));
    EXPECT_EQ(error, m_folder.Path().string() + ": a folder, not a device, a disk image or the mount point of a volume");

    const std::string tiny = Image("tiny.img", 100);
    EXPECT_FALSE(OpenSource(tiny, SourceKind::Raw, error));
    EXPECT_EQ(error, tiny + ": too small to scan (less than one sector)");

    const std::string noise = Image("noise.img", 64 * 1024);
    for (SourceKind kind : {SourceKind::Fat, SourceKind::Ntfs}) {
        EXPECT_FALSE(OpenSource(noise, kind, error));
        EXPECT_EQ(error.rfind(noise + ": ", 0), 0u) << error;
        EXPECT_NE(error.find(kind == SourceKind::Fat ? "FAT" : "NTFS"), std::string::npos) << error;
        EXPECT_EQ(error.find('\n'), std::string::npos);
    }
}

} // namespace

namespace {

bool RunQuietly(const std::string& command)
{
    return std::system((command + " >/dev/null 2>&1").c_str()) == 0;
}

class VolumeSourceTest : public SourceTest {
protected:
    std::string FatImage()
    {
        const std::string path = (m_folder.Path() / "fat.img").string();
        if (!RunQuietly("mkfs.fat -C -F 16 -n CAMERA " + path + " 16384"))
            return {};
        return path;
    }
};

TEST_F(VolumeSourceTest, AutoPicksFatFromTheBootSector)
{
    const std::string fat = FatImage();
    ASSERT_FALSE(fat.empty()) << "mkfs.fat failed";
    std::string error;
    auto driver = OpenSource(fat, SourceKind::Auto, error);
    ASSERT_TRUE(driver) << error;
    EXPECT_EQ(driver->GetFileSystemName(), "FAT16");
    EXPECT_EQ(driver->m_szDisplayName, fat + " (CAMERA)");
    EXPECT_EQ(driver->m_strDevicePath, fat);

    auto forced = OpenSource(fat, SourceKind::Fat, error);
    ASSERT_TRUE(forced) << error;
    EXPECT_EQ(forced->GetFileSystemName(), "FAT16");

    auto raw = OpenSource(fat, SourceKind::Raw, error);
    ASSERT_TRUE(raw) << error;
    EXPECT_EQ(raw->GetFileSystemName(), "VIRTUAL FS");

    EXPECT_FALSE(OpenSource(fat, SourceKind::Ntfs, error));
    EXPECT_EQ(error, fat + ": not an NTFS volume (it holds vfat)");
}

TEST_F(VolumeSourceTest, AutoPicksNtfsFromTheBootSector)
{
    const std::string ntfs = (m_folder.Path() / "ntfs.img").string();
    if (!RunQuietly("command -v mkntfs"))
        GTEST_SKIP() << "mkntfs is not installed";
    ASSERT_TRUE(RunQuietly("truncate -s 16M " + ntfs + " && mkntfs -F -Q -L PHOTOS " + ntfs));
    std::string error;
    auto driver = OpenSource(ntfs, SourceKind::Auto, error);
    ASSERT_TRUE(driver) << error;
    EXPECT_EQ(driver->GetFileSystemName(), "NTFS");
    EXPECT_EQ(driver->m_szDisplayName, ntfs + " (PHOTOS)");
    EXPECT_FALSE(OpenSource(ntfs, SourceKind::Fat, error));
    EXPECT_EQ(error, ntfs + ": not a FAT volume (it holds ntfs)");
}

TEST_F(VolumeSourceTest, AutoCarvesAVolumeWhoseBootSectorIsDamagedAsARawDrive)
{
    const std::string fat = FatImage();
    ASSERT_FALSE(fat.empty()) << "mkfs.fat failed";
    {
        // Sectors per cluster 0: no FAT driver accepts that.
        std::fstream file(fat, std::ios::in | std::ios::out | std::ios::binary);
        file.seekp(13);
        file.put(0);
    }
    std::string error;
    auto driver = OpenSource(fat, SourceKind::Auto, error);
    ASSERT_TRUE(driver) << error;
    EXPECT_EQ(driver->GetFileSystemName(), "VIRTUAL FS");
    EXPECT_FALSE(OpenSource(fat, SourceKind::Fat, error));
    EXPECT_EQ(error.rfind(fat + ": not a FAT volume", 0), 0u) << error;
}

} // namespace
