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

// Checks how devices are found, chosen, named and opened, without needing a real disk. The parsers
// and name rules are fed literal tables and a made-up sysfs folder. Opening is tried on image
// files in a temporary folder, through fixtures that build on each other: SourceTest writes images
// of random bytes, VolumeSourceTest adds a formatted FAT image, and ListedImageTest wraps such
// images as list entries. The choice of devices runs on an invented desktop inventory, which goes
// through ChooseDevices and, for the driver lists, on through EnumerateDevices.
TEST(MountInfo, ParsesTypeSourceAndEscapedMountPoints)
{
    // The optional fields before the lone dash vary in number (none, one or two here), so type and
    // source have to be found from the dash and not by counting columns. The doubled backslash
    // puts the four characters \040 into the text, the octal escape the kernel writes for a space.
    std::istringstream table(
        "22 1 8:1 / / rw,relatime shared:1 - ext4 /dev/sda1 rw\n"
        "40 22 8:17 / /media/me/MY\\040CARD rw,nosuid shared:9 master:2 - vfat /dev/sdb1 rw,fmask=0022\n"
        "41 22 0:5 / /proc rw - proc proc rw\n"
        "42 22 8:33 / /mnt/win rw - fuseblk /dev/sdc1 rw,user_id=0\n"
        "broken line\n");
    const auto mounts = ParseMountInfo(table);
    // Five lines go in and four mounts come out: the broken line is dropped and does not stop the
    // parse.
    ASSERT_EQ(mounts.size(), 4u);
    EXPECT_EQ(mounts[0].mountPoint, "/");
    EXPECT_EQ(mounts[1].mountPoint, "/media/me/MY CARD");
    EXPECT_EQ(mounts[1].fsType, "vfat");
    EXPECT_EQ(mounts[1].source, "/dev/sdb1");
    EXPECT_EQ(mounts[2].source, "proc");
    EXPECT_EQ(mounts[3].fsType, "fuseblk");
}

TEST(VolumeFileSystem, OnlyFatNtfsAndExFatGetADriver)
{
    // Each row holds the type from the mount table, the type probed from the volume, and the
    // driver type expected. "fuseblk" names no file system by itself, so the probe decides: with
    // "ntfs" it gives "ntfs", with nothing probed it gives no driver. "vfat", "ntfs" and "exfat"
    // are enough without a probe.
    const struct {
        const char* mountType;
        const char* probed;
        const char* result;
    } table[] = {{"vfat", "", "vfat"},          {"msdos", "vfat", "vfat"},    {"ntfs", "", "ntfs"},
                 {"ntfs3", "ntfs", "ntfs"},      {"fuseblk", "ntfs", "ntfs"}, {"fuseblk", "exfat", "exfat"},
                 {"exfat", "exfat", "exfat"},    {"exfat", "", "exfat"},      {"fuseblk", "", ""},
                 {"udf", "", ""},             {"iso9660", "", ""}};
    for (const auto& row : table)
        EXPECT_EQ(VolumeFileSystemFor(row.mountType, row.probed), row.result) << row.mountType;
}

TEST(VolumeDisplayName, MountPointWithTheLabelInParentheses)
{
    // The label is added only when there is one; an empty label must not leave empty parentheses
    // behind.
    EXPECT_EQ(VolumeDisplayName("/media/me/CAMERA", "CAMERA"), "/media/me/CAMERA (CAMERA)");
    EXPECT_EQ(VolumeDisplayName("/mnt/card", ""), "/mnt/card");
}

TEST(SectorCount, IsClampedToWhat32BitUnitsAddress)
{
    // A partial sector at the end does not count: 511 bytes give 0 and 1000 bytes give 1. The
    // fourth row is the largest size that fits exactly; anything above it must stay at 0xFFFFFFFF.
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
    // A digit at the end does not by itself mean a partition: mmcblk0 and nvme0n1 are whole disks,
    // while sda1 below is not. Each family of names needs its own rule.
    for (const char* name : {"sda", "sdab", "mmcblk0", "nvme0n1", "nvme1n12", "vda", "xvdb", "hdc"})
        EXPECT_TRUE(IsWholeDiskName(name)) << name;
    // The boot and rpmb areas of an eMMC chip and the NVMe path device nvme0c0n1 share a disk's
    // prefix, so matching the prefix alone would let them in. The empty name must be refused too.
    for (const char* name : {"sda1", "loop0", "ram0", "zram0", "mmcblk0p1", "mmcblk0boot0", "mmcblk0rpmb",
                             "nvme0n1p2", "nvme0c0n1", "dm-0", "md0", "sr0", ""})
        EXPECT_FALSE(IsWholeDiskName(name)) << name;
}

// Ends the text with a newline, as sysfs attributes do, so the reader under test has to strip it.
void WriteLine(const fs::path& path, const std::string& text)
{
    fs::create_directories(path.parent_path());
    std::ofstream(path) << text << "\n";
}

TEST(WholeDisks, ReadModelAndRemovableFlagFromSysfs)
{
    // ListWholeDisks takes the folder to look in, so a temporary one can play /sys/block and the
    // result does not depend on the machine running the test.
    CTempFolder sys;
    const fs::path root = sys.Path();
    // The padding after the model must be gone from the result, which is expected as "Card
    // Reader".
    WriteLine(root / "sdb/device/model", "Card Reader     ");
    WriteLine(root / "sdb/removable", "1");
    // An SD or MMC card has its name in device/name, where other disks have device/model; both
    // must end up as the model.
    WriteLine(root / "mmcblk0/device/name", "SD32G");
    WriteLine(root / "mmcblk0/removable", "0");
    WriteLine(root / "vda/removable", "0");   // virtio: no model
    WriteLine(root / "loop0/removable", "0");
    WriteLine(root / "sda1/removable", "0");
    const auto disks = ListWholeDisks(root.string());
    // Of the five folders, loop0 and sda1 are left out by their names. The rest are expected in
    // name order, although sdb was created before mmcblk0.
    ASSERT_EQ(disks.size(), 3u);
    EXPECT_EQ(disks[0].name, "mmcblk0");
    EXPECT_EQ(disks[0].model, "SD32G");
    EXPECT_FALSE(disks[0].removable);
    EXPECT_EQ(disks[1].name, "sdb");
    // The device path is built from the name under /dev, and not from the folder that was
    // searched.
    EXPECT_EQ(disks[1].devicePath, "/dev/sdb");
    EXPECT_EQ(disks[1].model, "Card Reader");
    EXPECT_TRUE(disks[1].removable);
    EXPECT_EQ(disks[2].name, "vda");
    EXPECT_EQ(disks[2].model, "");
}

TEST(SourceKind, ParsesTheFourNames)
{
    // Left without a value, so it is compared only after a parse that returned true. The names are
    // matched in lower case: "FAT" is refused.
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
    // Writes the given number of random bytes to a file in the fixture's folder and returns its
    // full path. The stream is closed on return, so the caller finds the file complete.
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
    // The 100 bytes beyond the last full sector are not addressed: 512100 bytes make 1000 units of
    // 512, the last being number 999.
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

    // Random bytes carry no boot sector that a volume driver would take, so Auto ends at the same
    // raw driver that was asked for by kind above.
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

    // 100 bytes hold no full sector, so even the raw driver, which needs no file system, has
    // nothing to address.
    const std::string tiny = Image("tiny.img", 100);
    EXPECT_FALSE(OpenSource(tiny, SourceKind::Raw, error));
    EXPECT_EQ(error, tiny + ": too small to scan (less than one sector)");

    const std::string noise = Image("noise.img", 64 * 1024);
    // A kind asked for by name never falls back to raw, unlike Auto. Only the start of the
    // message, the file system's name and the absence of a line break are checked here, so the
    // rest of the wording may change.
    for (SourceKind kind : {SourceKind::Fat, SourceKind::Ntfs}) {
        EXPECT_FALSE(OpenSource(noise, kind, error));
        // rfind with position 0 matches only at the start, so this asks whether the message begins
        // with the path.
        EXPECT_EQ(error.rfind(noise + ": ", 0), 0u) << error;
        EXPECT_NE(error.find(kind == SourceKind::Fat ? "FAT" : "NTFS"), std::string::npos) << error;
        EXPECT_EQ(error.find('\n'), std::string::npos);
    }
}

} // namespace

namespace {

// Runs the command through the shell and takes exit status 0 as success. The redirection is
// appended to the text, so in a chain joined by && it silences only the last command.
bool RunQuietly(const std::string& command)
{
    return std::system((command + " >/dev/null 2>&1").c_str()) == 0;
}

class VolumeSourceTest : public SourceTest {
protected:
    // Returns the path of a new FAT16 volume labelled CAMERA, or an empty string if mkfs.fat
    // fails, which callers must check before using it.
    std::string FatImage()
    {
        const std::string path = (m_folder.Path() / "fat.img").string();
        // -C creates the file itself, with the size given in blocks of 1 KiB: 16384 make 16 MiB.
        // It refuses a file that already exists, so call this once per folder.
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
    // The label read from the volume joins the path in the display name, while the device path
    // below stays bare.
    EXPECT_EQ(driver->m_strDisplayName, fat + " (CAMERA)");
    EXPECT_EQ(driver->m_strDevicePath, fat);

    auto forced = OpenSource(fat, SourceKind::Fat, error);
    ASSERT_TRUE(forced) << error;
    EXPECT_EQ(forced->GetFileSystemName(), "FAT16");

    // Asking for Raw overrides what the boot sector says, so a healthy volume can also be carved.
    auto raw = OpenSource(fat, SourceKind::Raw, error);
    ASSERT_TRUE(raw) << error;
    EXPECT_EQ(raw->GetFileSystemName(), "VIRTUAL FS");

    // The message names what was found, in the mount table's spelling: "vfat" and not "FAT16".
    EXPECT_FALSE(OpenSource(fat, SourceKind::Ntfs, error));
    EXPECT_EQ(error, fat + ": not an NTFS volume (it holds vfat)");
}

TEST_F(VolumeSourceTest, AutoPicksNtfsFromTheBootSector)
{
    const std::string ntfs = (m_folder.Path() / "ntfs.img").string();
    // Without mkntfs the test is skipped, whereas a failing mkfs.fat fails its tests.
    if (!RunQuietly("command -v mkntfs"))
        GTEST_SKIP() << "mkntfs is not installed";
    // mkntfs formats an existing file, so truncate first makes one of 16 MiB. -F lets it work on
    // something that is not a block device, and -Q leaves out zeroing the volume.
    ASSERT_TRUE(RunQuietly("truncate -s 16M " + ntfs + " && mkntfs -F -Q -L PHOTOS " + ntfs));
    std::string error;
    auto driver = OpenSource(ntfs, SourceKind::Auto, error);
    ASSERT_TRUE(driver) << error;
    EXPECT_EQ(driver->GetFileSystemName(), "NTFS");
    EXPECT_EQ(driver->m_strDisplayName, ntfs + " (PHOTOS)");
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
        // Offset 13 of the boot sector holds the sectors per cluster. The file is opened for
        // reading as well as writing because writing alone would empty it, and the block around it
        // closes the stream so that the byte is on file before OpenSource reads it.
        file.seekp(13);
        file.put(0);
    }
    std::string error;
    // The same image has two outcomes: Auto gives a raw driver so the contents can still be
    // searched, while the explicit Fat below fails with a reason.
    auto driver = OpenSource(fat, SourceKind::Auto, error);
    ASSERT_TRUE(driver) << error;
    EXPECT_EQ(driver->GetFileSystemName(), "VIRTUAL FS");
    EXPECT_FALSE(OpenSource(fat, SourceKind::Fat, error));
    EXPECT_EQ(error.rfind(fat + ": not a FAT volume", 0), 0u) << error;
}

} // namespace

namespace {

// A desktop as udisks2 describes it: an internal disk with the system on it, a USB
// stick, a card reader without a card, and loop devices of snaps, of this user (1000)
// and of another user.
StorageInventory Desktop()
{
    // The blocks are added in an order that differs from the expected lists, so the tests also
    // cover sorting.
    StorageInventory inv;
    // A drive without media gets size 0, as with the empty card reader; the others get 64 GiB.
    auto drive = [&](const char* id, const char* model, bool removable, bool media) {
        StorageDrive d;
        d.id = id;
        d.model = model;
        d.removable = removable;
        d.mediaAvailable = media;
        d.size = media ? 64ull << 30 : 0;
        inv.drives.push_back(d);
    };
    // Returns a reference to the entry inside inv.blocks, for setting further fields. Finish with
    // it before adding the next block, since a container that grows may move its entries.
    auto block = [&](const char* path, const char* drive, const char* fs, const char* label, bool system) -> StorageBlock& {
        StorageBlock b;
        // The id is the path behind a fixed prefix, so partitionOf can work out a table's id from
        // its path alone: "/dev/sdb" gives "obj:/dev/sdb".
        b.id = std::string("obj:") + path;
        b.devicePath = path;
        b.driveId = drive;
        b.fsType = fs;
        b.fsLabel = label;
        b.fsVersion = std::string(fs) == "vfat" ? "FAT32" : "";
        b.hintSystem = system;
        b.size = 1ull << 30;
        inv.blocks.push_back(b);
        return inv.blocks.back();
    };
    auto partitionOf = [](StorageBlock& b, const char* table) {
        b.isPartition = true;
        b.partitionTableId = std::string("obj:") + table;
    };
    drive("nvme", "Samsung SSD 980", false, true);
    block("/dev/nvme0n1", "nvme", "", "", true).hasPartitionTable = true;
    StorageBlock& esp = block("/dev/nvme0n1p1", "nvme", "vfat", "", true);
    partitionOf(esp, "/dev/nvme0n1");
    // Marked to be ignored and yet mounted: the ordinary user is not offered it, while root and
    // the disk group are.
    esp.hintIgnore = true;
    esp.mountPoints = {"/boot/efi"};
    partitionOf(block("/dev/nvme0n1p2", "nvme", "ext4", "", true), "/dev/nvme0n1");
    partitionOf(block("/dev/nvme0n1p3", "nvme", "ntfs", "Windows", true), "/dev/nvme0n1");

    drive("usb", "Cruzer Blade", true, true);
    block("/dev/sdb", "usb", "", "", false).hasPartitionTable = true;
    StorageBlock& camera = block("/dev/sdb1", "usb", "vfat", "CAMERA", false);
    partitionOf(camera, "/dev/sdb");
    camera.mountPoints = {"/media/me/CAMERA"};
    // Added before sdb2 and sdb3, and also before them in plain text order. The lists expect it
    // after both, so partition numbers have to be compared as numbers.
    partitionOf(block("/dev/sdb10", "usb", "vfat", "TEN", false), "/dev/sdb");
    partitionOf(block("/dev/sdb2", "usb", "exfat", "BIG", false), "/dev/sdb");
    partitionOf(block("/dev/sdb3", "usb", "vfat", "THREE", false), "/dev/sdb");

    drive("reader", "SD/MMC", true, false);
    block("/dev/sdc", "reader", "", "", false).size = 0;

    // Loop devices belong to no drive, so the drive id is empty and the uid that set the device up
    // is what tells a user's own image from the others.
    auto loop = [&](const char* path, const char* fs, const char* label, uint32_t uid) -> StorageBlock& {
        StorageBlock& b = block(path, "", fs, label, true);   // udisks2 hints every loop device as system
        b.isLoop = true;
        b.loopSetupByUid = uid;
        b.fsVersion = std::string(fs) == "vfat" ? "FAT16" : "";
        b.size = 32ull << 20;
        return b;
    };
    loop("/dev/loop0", "vfat", "CARD", 1000);
    loop("/dev/loop1", "squashfs", "", 0);
    loop("/dev/loop2", "vfat", "OTHERS", 1001);
    StorageBlock& whole = loop("/dev/loop3", "", "", 1000);
    whole.hasPartitionTable = true;
    whole.loopBackingFile = "/home/me/whole-card.img";
    // Made with block and not loop, so it has neither the loop flag nor a uid of its own. Its
    // partition table id leads to loop3, which has both, and user 1000 is expected to be offered
    // the partition as well as the whole image.
    partitionOf(block("/dev/loop3p1", "", "vfat", "WHOLE", true), "/dev/loop3");
    return inv;
}

// Flattens an entry to one line, such as "drive /dev/sdb 'Cruzer Blade' removable direct", so that
// a single comparison of lists covers kind, name, drive type, route and order, and a failure
// prints readably.
std::string Describe(const ListedDevice& d)
{
    return std::string(d.wholeDrive ? "drive " : "volume ") + d.devicePath + " '" + d.displayName + "' " +
           (d.driveType == DRIVE_REMOVABLE ? "removable " : "fixed ") + OpenRouteName(d.route);
}

struct ListingCase {
    const char* name;
    uint32_t uid;
    bool udisks2;
    // Answers for a path whether the user could open it directly. Being a function given by the
    // case, it lets the test run without touching any device or depending on who runs it.
    std::function<bool(const std::string&)> readable;
    std::vector<std::string> expected;
};

// GoogleTest finds this by argument type, so it has to stay in the struct's namespace. Without it
// a failing case would be shown as raw bytes.
void PrintTo(const ListingCase& c, std::ostream* out)
{
    *out << c.name;
}

class ChooseDevicesTest : public ::testing::TestWithParam<ListingCase> {};

TEST_P(ChooseDevicesTest, OffersWhatTheUserMayReadAndHowItWouldBeOpened)
{
    const ListingCase& c = GetParam();
    ListingContext context;
    context.uid = c.uid;
    context.opensForUser = c.udisks2;
    context.canOpenDirectly = c.readable;
    std::vector<std::string> got;
    for (const ListedDevice& device : ChooseDevices(Desktop(), context))
        got.push_back(Describe(device));
    // Compares the order too: volumes come first, then whole drives, each group sorted by device
    // path.
    EXPECT_EQ(got, c.expected);
}

// What root is offered, with udisks2 or without: everything it reads, as before.
std::vector<std::string> RootView()
{
    // The ext4 partition nvme0n1p2 is absent even for root, as no driver reads it, though its
    // whole disk is offered. The empty reader sdc is absent as well: it has no medium to read.
    return {"volume /dev/nvme0n1p1 '/boot/efi' fixed direct",
            "volume /dev/nvme0n1p3 '/dev/nvme0n1p3 (Windows)' fixed direct",
            "volume /dev/sdb1 '/media/me/CAMERA (CAMERA)' removable direct",
            "volume /dev/sdb2 '/dev/sdb2 (BIG)' removable direct",
            "volume /dev/sdb3 '/dev/sdb3 (THREE)' removable direct",
            "volume /dev/sdb10 '/dev/sdb10 (TEN)' removable direct",
            "drive /dev/nvme0n1 'Samsung SSD 980' fixed direct",
            "drive /dev/sdb 'Cruzer Blade' removable direct"};
}

bool Nothing(const std::string&) { return false; }
bool Everything(const std::string&) { return true; }
// Covers the SATA, USB and NVMe disks but no loop device, which is why one list can mix the direct
// and udisks2 routes.
bool DiskGroup(const std::string& path) { return path.rfind("/dev/sd", 0) == 0 || path.rfind("/dev/nvme", 0) == 0; }

// The last argument turns each case's name into part of the test's name, so names must be unique
// and made of letters, digits and underscores.
INSTANTIATE_TEST_SUITE_P(
    Desktop, ChooseDevicesTest,
    ::testing::Values(
        // The system disk, the card reader without a card, the snap and another user's
        // image are left out; the user's own images count as
        // removable, a whole-card image is a drive named after its file.
        ListingCase{"user_through_udisks2", 1000, true, Nothing,
                    {"volume /dev/loop0 '/dev/loop0 (CARD)' removable udisks2",
                     "volume /dev/loop3p1 '/dev/loop3p1 (WHOLE)' removable udisks2",
                     "volume /dev/sdb1 '/media/me/CAMERA (CAMERA)' removable udisks2",
                     "volume /dev/sdb2 '/dev/sdb2 (BIG)' removable udisks2",
                     "volume /dev/sdb3 '/dev/sdb3 (THREE)' removable udisks2",
                     "volume /dev/sdb10 '/dev/sdb10 (TEN)' removable udisks2",
                     "drive /dev/loop3 'whole-card.img' removable udisks2",
                     "drive /dev/sdb 'Cruzer Blade' removable udisks2"}},
        // Root reads everything as before, system devices included; loop devices only
        // when mounted (root's own cannot be told from the system's).
        ListingCase{"root", 0, true, Everything, RootView()},
        // The disk group reads the disks itself; its images still go through udisks2.
        ListingCase{"disk_group", 1000, true, DiskGroup,
                    {"volume /dev/loop0 '/dev/loop0 (CARD)' removable udisks2",
                     "volume /dev/loop3p1 '/dev/loop3p1 (WHOLE)' removable udisks2",
                     "volume /dev/nvme0n1p1 '/boot/efi' fixed direct",
                     "volume /dev/nvme0n1p3 '/dev/nvme0n1p3 (Windows)' fixed direct",
                     "volume /dev/sdb1 '/media/me/CAMERA (CAMERA)' removable direct",
                     "volume /dev/sdb2 '/dev/sdb2 (BIG)' removable direct",
                     "volume /dev/sdb3 '/dev/sdb3 (THREE)' removable direct",
                     "volume /dev/sdb10 '/dev/sdb10 (TEN)' removable direct",
                     "drive /dev/loop3 'whole-card.img' removable udisks2",
                     "drive /dev/nvme0n1 'Samsung SSD 980' fixed direct",
                     "drive /dev/sdb 'Cruzer Blade' removable direct"}},
        // Without udisks2 nothing can be opened for the user: only what it reads.
        ListingCase{"user_without_udisks2", 1000, false, Nothing, {}},
        ListingCase{"root_without_udisks2", 0, false, Everything, RootView()}),
    [](const ::testing::TestParamInfo<ListingCase>& info) { return std::string(info.param.name); });

TEST(DeferredDriver, ShowsTheListsTextsWithoutOpeningAnything)
{
    ListingContext context;
    context.uid = 1000;
    context.opensForUser = true;
    // With nothing readable directly, each offered entry takes the udisks2 route, and the texts
    // checked below can come only from the inventory.
    context.canOpenDirectly = Nothing;
    DriverList volumes, drives;
    EnumerateDevices(ChooseDevices(Desktop(), context), volumes, drives);
    // The same eight entries as in the user_through_udisks2 case, split into six volumes and two
    // drives, so the indices below follow that list: volumes[2] is sdb1 and drives[1] is sdb.
    ASSERT_EQ(volumes.size(), 6u);
    ASSERT_EQ(drives.size(), 2u);
    const CLogicalDriver& card = *volumes[0];
    EXPECT_EQ(RouteOf(card), OpenRoute::UDisks2);
    EXPECT_EQ(card.m_strDisplayName, "/dev/loop0 (CARD)");
    EXPECT_EQ(card.m_strDevicePath, "/dev/loop0");
    EXPECT_EQ(card.GetCapacityText(), "32 MB");
    // FAT volumes show the version kept in the inventory: FAT16 for the loop image, FAT32 for sdb1
    // below. The exFAT volume has no version there, so its name has to come from the type.
    EXPECT_EQ(card.GetFileSystemName(), "FAT16");
    EXPECT_EQ(card.m_nDriveType, uint32_t(DRIVE_REMOVABLE));
    // No device handle yet: the driver only carries texts at this point.
    EXPECT_FALSE(card.m_hDevice);
    EXPECT_EQ(volumes[2]->m_strMountPoint, "/media/me/CAMERA");
    EXPECT_EQ(volumes[2]->GetFileSystemName(), "FAT32");
    EXPECT_EQ(volumes[3]->GetFileSystemName(), "exFAT");
    EXPECT_EQ(drives[1]->GetFileSystemName(), "VIRTUAL FS");
    EXPECT_EQ(drives[1]->GetCapacityText(), "1024 MB");   // exactly 1 GiB
}

class ListedImageTest : public VolumeSourceTest {
protected:
    // Describes an image file as the device list would. The route is left at its default, which
    // the test below expects to be Direct, so these entries are opened without udisks2.
    ListedDevice Listed(const std::string& path, bool wholeDrive, const char* fsType)
    {
        ListedDevice d;
        d.wholeDrive = wholeDrive;
        d.devicePath = path;
        d.displayName = wholeDrive ? "Card Reader" : path + " (CAMERA)";
        d.fsType = fsType;
        d.driveType = DRIVE_REMOVABLE;
        return d;
    }
};

TEST_F(ListedImageTest, DirectDevicesOpenAtOnceWithTheListsNames)
{
    const std::string fat = FatImage();
    ASSERT_FALSE(fat.empty()) << "mkfs.fat failed";
    const std::string noise = Image("noise.img", 64 * 1024);
    DriverList volumes, drives;
    // A volume whose boot sector its driver refuses is left out of a list.
    EnumerateDevices({Listed(fat, false, "vfat"), Listed(noise, false, "vfat"), Listed(fat, true, "")}, volumes, drives);
    // Three entries give two drivers. The FAT image appears twice, as a volume read through its
    // file system and as a whole drive read raw, and the noise image is dropped.
    ASSERT_EQ(volumes.size(), 1u);
    ASSERT_EQ(drives.size(), 1u);
    EXPECT_EQ(RouteOf(*volumes[0]), OpenRoute::Direct);
    EXPECT_EQ(volumes[0]->GetFileSystemName(), "FAT16");
    EXPECT_EQ(volumes[0]->m_strDisplayName, fat + " (CAMERA)");
    // The root folder takes the list's name too, whereas OpenSource on a raw image names it after
    // the path.
    EXPECT_EQ(volumes[0]->m_pRoot->m_strName, fat + " (CAMERA)");
    EXPECT_EQ(volumes[0]->m_nDriveType, uint32_t(DRIVE_REMOVABLE));
    EXPECT_EQ(drives[0]->GetFileSystemName(), "VIRTUAL FS");
    EXPECT_EQ(drives[0]->m_strDisplayName, "Card Reader");
}

TEST_F(ListedImageTest, AChosenVolumeWithADamagedBootSectorIsCarvedRaw)
{
    const std::string noise = Image("noise.img", 64 * 1024);
    std::string error;
    // Starts as Other so that the None expected below must have been set by the call itself.
    DeviceOpenFailure failure = DeviceOpenFailure::Other;
    // The entry that EnumerateDevices drops is opened here as a raw drive, because the user has
    // chosen it. It keeps the name it had in the list.
    auto driver = OpenListedDevice(Listed(noise, false, "vfat"), error, &failure);
    ASSERT_TRUE(driver) << error;
    EXPECT_EQ(failure, DeviceOpenFailure::None);
    EXPECT_EQ(driver->GetFileSystemName(), "VIRTUAL FS");
    EXPECT_EQ(driver->m_strDisplayName, noise + " (CAMERA)");

    // Falling back to raw needs a device that opens: a missing file gives no driver, and the
    // failure kind tells the caller why without reading the message.
    EXPECT_FALSE(OpenListedDevice(Listed(noise + ".gone", false, "vfat"), error, &failure));
    EXPECT_EQ(failure, DeviceOpenFailure::NotFound);
    EXPECT_EQ(error, noise + ".gone: no such file or device");
}

} // namespace
