// The volume and physical-drive lists on Linux: mounted FAT and NTFS file systems from
// the mount table, whole disks from /sys/block. Drivers that do not open are left out
// silently, as drives without rights or without a medium are.
#include "sources/DeviceLists.h"

#include <filesystem>
#include <set>
#include <system_error>

#include "platform/ReadAheadDevice.h"
#include "sources/DriverFactory.h"

namespace {

bool IsBlockDevice(const std::string& path)
{
    std::error_code error;
    return std::filesystem::is_block_file(path, error);
}

} // namespace

uint32_t ClampedSectorCount(uint64_t deviceBytes, uint32_t bytesPerSector)
{
    if (bytesPerSector == 0)
        return 0;
    const uint64_t sectors = deviceBytes / bytesPerSector;
    return sectors > UINT32_MAX ? UINT32_MAX : static_cast<uint32_t>(sectors);
}

std::string VolumeFileSystemFor(const std::string& mountType, const std::string& probedType)
{
    if (mountType == "vfat" || mountType == "msdos")
        return "vfat";
    if (mountType == "ntfs" || mountType == "ntfs3")
        return "ntfs";
    if (mountType == "fuseblk" && probedType == "ntfs")
        return "ntfs";
    return {};
}

std::string VolumeDisplayName(const std::string& root, const std::string& label)
{
    return label.empty() ? root : root + " (" + label + ")";
}

DevicePtr QueryPhysicalDrive(const WholeDisk& disk, DriveInfo& info, std::string* error)
{
    DevicePtr device = OpenDeviceForScan(disk.devicePath, error);
    if (!device)
        return nullptr;
    info.name = disk.model.substr(0, 255);
    info.driveType = disk.removable ? DRIVE_REMOVABLE : DRIVE_FIXED;
    info.bytesPerSector = 512;
    info.sectorsPerUnit = 1;
    info.totalSectors = ClampedSectorCount(device->Size(), 512);
    return device;
}

void ClearDriverList(DriverList& list)
{
    list.clear();
}

void EnumerateVolumes(DriverList& list)
{
    if (!list.empty())
        return;
    std::set<std::string> seenSources;
    for (const MountedVolume& mount : ListMounts()) {
        if (mount.source.rfind("/dev/", 0) != 0 || !IsBlockDevice(mount.source))
            continue;
        if (VolumeFileSystemFor(mount.fsType, "ntfs").empty())
            continue;   // not even a candidate: skip before touching the device
        if (!seenSources.insert(mount.source).second)
            continue;   // a second mount of the same volume (a bind mount) is listed once
        FileSystemProbe probe;
        ProbeFileSystem(mount.source, probe);
        const std::string fsType = VolumeFileSystemFor(mount.fsType, probe.type);
        if (fsType.empty())
            continue;
        std::unique_ptr<CLogicalDriver> driver = CreateVolumeDriver(fsType);
        if (!driver)
            continue;
        driver->m_strDevicePath = mount.source;
        driver->m_strMountPoint = mount.mountPoint;
        const uint32_t driveType = IsOnRemovableDisk(mount.source) ? DRIVE_REMOVABLE : DRIVE_FIXED;
        if (driver->Open(0xFF, driveType, VolumeDisplayName(mount.mountPoint, probe.label), false))
            list.push_back(std::move(driver));
    }
}

void EnumeratePhysicalDrives(DriverList& list)
{
    if (!list.empty())
        return;
    for (const WholeDisk& disk : ListWholeDisks()) {
        DriveInfo info;
        DevicePtr device = QueryPhysicalDrive(disk, info);
        if (!device)
            continue;
        if (auto driver = OpenRawDriver(std::move(device), info))
            list.push_back(std::move(driver));
    }
}
