// The volume and physical-drive lists: on Linux from udisks2's inventory (drives,
// partitions and user-attached images, mounted or not) or, without udisks2, from the
// mount table and /sys/block; on Windows from the drive letters and physical drives.
// Devices that this process may read are opened at once and left out silently when they
// do not open; the others wait for the user's choice.
#include "sources/DeviceLists.h"

#include <algorithm>
#include <cctype>
#include <filesystem>
#include <optional>

#include "platform/PathText.h"
#include "platform/ReadAheadDevice.h"
#include "sources/DriverFactory.h"
#include "sources/Source.h"

namespace {

// Device paths in the order people count: sdb2 before sdb10, loop2 before loop10.
bool DeviceOrder(const std::string& a, const std::string& b)
{
    size_t i = 0, j = 0;
    while (i < a.size() && j < b.size()) {
        if (std::isdigit(static_cast<unsigned char>(a[i])) && std::isdigit(static_cast<unsigned char>(b[j]))) {
            size_t iEnd = i, jEnd = j;
            while (iEnd < a.size() && std::isdigit(static_cast<unsigned char>(a[iEnd])))
                ++iEnd;
            while (jEnd < b.size() && std::isdigit(static_cast<unsigned char>(b[jEnd])))
                ++jEnd;
            const std::string x = a.substr(i, iEnd - i), y = b.substr(j, jEnd - j);
            const size_t xDigits = x.size() - std::min(x.find_first_not_of('0'), x.size());
            const size_t yDigits = y.size() - std::min(y.find_first_not_of('0'), y.size());
            if (xDigits != yDigits)
                return xDigits < yDigits;
            const int order = x.compare(x.size() - xDigits, xDigits, y, y.size() - yDigits, yDigits);
            if (order != 0)
                return order < 0;
            i = iEnd;
            j = jEnd;
            continue;
        }
        if (a[i] != b[j])
            return a[i] < b[j];
        ++i;
        ++j;
    }
    return a.size() - i < b.size() - j;
}

// The loop device a block is or sits on (a partition of an attached whole-card image).
const StorageBlock* LoopOf(const StorageInventory& inventory, const StorageBlock& block)
{
    if (block.isLoop)
        return &block;
    if (block.isPartition)
        if (const StorageBlock* table = inventory.FindBlock(block.partitionTableId); table && table->isLoop)
            return table;
    return nullptr;
}

// Attached by this user through udisks2. Root's own loop devices cannot be told from the
// system's (udisks2 reports 0 for both), so they are not counted as attached images.
bool AttachedByUser(const StorageInventory& inventory, const StorageBlock& block, uint32_t uid)
{
    const StorageBlock* loop = LoopOf(inventory, block);
    return uid != 0 && loop && loop->loopSetupByUid == uid;
}

std::optional<OpenRoute> RouteFor(const StorageBlock& block, bool attachedByUser, const ListingContext& context)
{
    if (context.canOpenDirectly && context.canOpenDirectly(block.devicePath))
        return OpenRoute::Direct;
    if (!context.opensForUser)
        return std::nullopt;
    if (!attachedByUser && (block.hintSystem || block.hintIgnore))
        return std::nullopt;
    return OpenRoute::UDisks2;
}

uint32_t DriveTypeOf(const StorageInventory& inventory, const StorageBlock& block, bool attachedImage)
{
    if (block.driveType != DRIVE_UNKNOWN)
        return block.driveType;
    if (attachedImage)
        return DRIVE_REMOVABLE;
    const StorageDrive* drive = inventory.FindDrive(block.driveId);
    return drive && drive->removable ? DRIVE_REMOVABLE : DRIVE_FIXED;
}

std::string FileName(const std::string& path)
{
    return std::filesystem::path(path).filename().string();
}

bool HasVolumeDriver(const std::string& fsType)
{
    return !fsType.empty() && CreateVolumeDriver(fsType) != nullptr;
}

uint32_t FsKindOf(const ListedDevice& device)
{
    if (device.wholeDrive)
        return FS_VIRTUAL;
    if (device.fsType == "ntfs")
        return FS_NTFS;
    if (device.fsType == "exfat")
        return FS_EXFAT;
    if (device.fsVersion == "FAT12")
        return FS_FAT12;
    if (device.fsVersion == "FAT16")
        return FS_FAT16;
    return FS_FAT32;
}

// The driver over an opened device. A volume whose boot sector its driver refuses is
// carved raw when the user chose it (rawFallback), and left out of a list otherwise.
std::unique_ptr<CLogicalDriver> MakeListedDriver(DevicePtr device, const ListedDevice& listed, bool rawFallback,
                                                 std::string& error)
{
    if (!listed.wholeDrive) {
        // The drivers' own boot-sector tests decide what the volume is; the listed type
        // (libblkid's) only chose it for the list.
        if (auto driver = RecogniseVolume(device, listed.devicePath, listed.mountPoint, listed.displayName,
                                          listed.driveType))
            return driver;
        if (!rawFallback) {
            error = listed.devicePath + ": its " + listed.fsType + " boot sector is not usable";
            return nullptr;
        }
    }
    std::unique_ptr<CLogicalDriver> driver = OpenRawDriver(std::move(device), listed.displayName, listed.driveType, error);
    if (driver)
        driver->m_strMountPoint = listed.mountPoint;
    return driver;
}

std::unique_ptr<CLogicalDriver> WithDriveNumber(std::unique_ptr<CLogicalDriver> driver, const ListedDevice& listed)
{
    if (driver && listed.drive != 0xFF)
        driver->m_cDrive = listed.drive;
    return driver;
}

} // namespace

uint32_t ClampedSectorCount(uint64_t deviceBytes, uint32_t bytesPerSector)
{
    if (bytesPerSector == 0)
        return 0;
    const uint64_t sectors = deviceBytes / bytesPerSector;
    return sectors > UINT32_MAX ? UINT32_MAX : static_cast<uint32_t>(sectors);
}

std::string VolumeDisplayName(const std::string& root, const std::string& label)
{
    return label.empty() ? root : root + " (" + label + ")";
}

const char* OpenRouteName(OpenRoute route)
{
    return route == OpenRoute::UDisks2 ? "udisks2" : "direct";
}

std::vector<ListedDevice> ChooseDevices(const StorageInventory& inventory, const ListingContext& context)
{
    std::vector<ListedDevice> volumes, drives;

    for (const StorageBlock& block : inventory.blocks) {
        if (!HasVolumeDriver(block.fsType) || (block.size == 0 && block.mountPoints.empty()))
            continue;
        const bool attached = AttachedByUser(inventory, block, context.uid);
        // Other loop devices are the system's (snaps, other users' images) unless mounted.
        if (LoopOf(inventory, block) && !attached && block.mountPoints.empty())
            continue;
        const std::optional<OpenRoute> route = RouteFor(block, attached, context);
        if (!route)
            continue;
        ListedDevice volume;
        volume.devicePath = block.devicePath;
        volume.mountPoint = block.mountPoints.empty() ? std::string() : block.mountPoints.front();
        volume.label = block.fsLabel;
        volume.displayName = VolumeDisplayName(volume.mountPoint.empty() ? block.devicePath : volume.mountPoint,
                                               block.fsLabel);
        volume.fsType = block.fsType;
        volume.fsVersion = block.fsVersion;
        volume.driveType = DriveTypeOf(inventory, block, LoopOf(inventory, block) != nullptr);
        volume.bytes = block.size;
        volume.route = *route;
        volume.drive = block.drive;
        volumes.push_back(std::move(volume));
    }

    for (const StorageDrive& drive : inventory.drives) {
        if (!drive.mediaAvailable)
            continue;   // a card reader without a card
        const StorageBlock* whole = nullptr;
        for (const StorageBlock& block : inventory.blocks)
            if (!whole && block.driveId == drive.id && !block.isPartition && !block.devicePath.empty())
                whole = &block;
        if (!whole || whole->size == 0)
            continue;
        const std::optional<OpenRoute> route = RouteFor(*whole, false, context);
        if (!route)
            continue;
        ListedDevice disk;
        disk.wholeDrive = true;
        disk.devicePath = whole->devicePath;
        disk.displayName = !drive.model.empty() ? drive.model : !drive.vendor.empty() ? drive.vendor : whole->devicePath;
        disk.driveType = drive.removable ? DRIVE_REMOVABLE : DRIVE_FIXED;
        disk.bytes = whole->size;
        disk.route = *route;
        disk.drive = whole->drive;
        drives.push_back(std::move(disk));
    }
    // An image of a whole card (with a partition table) that this user attached is a
    // drive of its own, named after its file.
    for (const StorageBlock& block : inventory.blocks) {
        if (!block.isLoop || !block.hasPartitionTable || block.size == 0 || !AttachedByUser(inventory, block, context.uid))
            continue;
        const std::optional<OpenRoute> route = RouteFor(block, true, context);
        if (!route)
            continue;
        ListedDevice disk;
        disk.wholeDrive = true;
        disk.devicePath = block.devicePath;
        disk.displayName = block.loopBackingFile.empty() ? block.devicePath : FileName(block.loopBackingFile);
        disk.driveType = DRIVE_REMOVABLE;
        disk.bytes = block.size;
        disk.route = *route;
        drives.push_back(std::move(disk));
    }

    auto byDevice = [](const ListedDevice& a, const ListedDevice& b) { return DeviceOrder(a.devicePath, b.devicePath); };
    std::stable_sort(volumes.begin(), volumes.end(), byDevice);
    std::stable_sort(drives.begin(), drives.end(), byDevice);
    volumes.insert(volumes.end(), std::make_move_iterator(drives.begin()), std::make_move_iterator(drives.end()));
    return volumes;
}

void ReadSystemInventory(StorageInventory& inventory, ListingContext& context, std::string* backendName)
{
    context.uid = CurrentUserNumber();
    context.canOpenDirectly = CanOpenDirectly;
    // The first that answers; quietly the next when one does not (no udisks2 on the bus).
    for (const std::unique_ptr<IStorageBackend>& backend : SystemStorageBackends()) {
        if (backend->Inventory(inventory)) {
            context.opensForUser = backend->OpensForUser();
            if (backendName)
                *backendName = backend->Name();
            return;
        }
    }
    inventory = {};
    context.opensForUser = false;
    if (backendName)
        backendName->clear();
}

CDeferredDriver::CDeferredDriver(ListedDevice device)
    : m_listing(std::move(device))
{
    m_strDevicePath = m_listing.devicePath;
    m_strMountPoint = m_listing.mountPoint;
    m_strDisplayName = m_listing.displayName;
    m_nDriveType = m_listing.driveType;
    m_nFsKind = FsKindOf(m_listing);
    // The capacity text counts units: the device's size in 512-byte units, as the raw
    // driver counts them once opened.
    m_nBytesPerSector = 512;
    m_nSectorsPerUnit = 1;
    m_nUnitBytes = 512;
    m_nUnitCount = ClampedSectorCount(m_listing.bytes, 512);
}

OpenRoute RouteOf(const CLogicalDriver& driver)
{
    const auto* deferred = dynamic_cast<const CDeferredDriver*>(&driver);
    return deferred ? deferred->Listing().route : OpenRoute::Direct;
}

std::unique_ptr<CLogicalDriver> OpenListedDevice(const ListedDevice& device, std::string& error,
                                                 DeviceOpenFailure* failure)
{
    std::string reason;
    DevicePtr opened = OpenDeviceForScan(Utf8Path(device.devicePath), &reason, failure);
    if (!opened) {
        error = device.devicePath + ": " + reason;
        return nullptr;
    }
    return WithDriveNumber(MakeListedDriver(std::move(opened), device, true, error), device);
}

std::unique_ptr<CLogicalDriver> MakeListDriver(const ListedDevice& listed)
{
    if (listed.route == OpenRoute::UDisks2)
        return std::make_unique<CDeferredDriver>(listed);
    // Directly only: a list never asks udisks2, nor through it for a password.
    std::string ignored;
    DevicePtr device = OpenDeviceReadOnly(Utf8Path(listed.devicePath), &ignored);
    if (!device)
        return nullptr;
    return WithDriveNumber(MakeListedDriver(std::make_shared<CReadAheadDevice>(std::move(device)), listed, false, ignored),
                           listed);
}

void EnumerateDevices(const std::vector<ListedDevice>& devices, DriverList& volumes, DriverList& drives)
{
    ClearDriverList(volumes);
    ClearDriverList(drives);
    uint32_t driveIndex = 0;
    for (const ListedDevice& listed : devices) {
        std::unique_ptr<CLogicalDriver> driver = MakeListDriver(listed);
        if (!driver)
            continue;
        if (listed.wholeDrive) {
            // Drives the system does not number are numbered in list order.
            if (listed.drive == 0xFF)
                driver->m_cDrive = static_cast<uint8_t>(std::min<uint32_t>(driveIndex, 127));
            ++driveIndex;
            drives.push_back(std::move(driver));
        } else {
            volumes.push_back(std::move(driver));
        }
    }
}

std::vector<ListedDevice> ChooseSystemDevices(std::string* backendName)
{
    StorageInventory inventory;
    ListingContext context;
    ReadSystemInventory(inventory, context, backendName);
    return ChooseDevices(inventory, context);
}

void EnumerateDevices(DriverList& volumes, DriverList& drives, std::string* backendName)
{
    EnumerateDevices(ChooseSystemDevices(backendName), volumes, drives);
}

void ClearDriverList(DriverList& list)
{
    list.clear();
}

void EnumerateVolumes(DriverList& list)
{
    if (!list.empty())
        return;
    std::vector<ListedDevice> devices = ChooseSystemDevices();
    std::erase_if(devices, [](const ListedDevice& d) { return d.wholeDrive; });
    DriverList none;
    EnumerateDevices(devices, list, none);
}

void EnumeratePhysicalDrives(DriverList& list)
{
    if (!list.empty())
        return;
    std::vector<ListedDevice> devices = ChooseSystemDevices();
    std::erase_if(devices, [](const ListedDevice& d) { return !d.wholeDrive; });
    DriverList none;
    EnumerateDevices(devices, none, list);
}
