#include "platform/LinuxStorage.h"

#include <set>

#include <sys/stat.h>

#include "platform/BlockDevices.h"

namespace {

bool IsBlockDevice(const std::string& path, uint64_t& number)
{
    struct stat info {};
    if (::stat(path.c_str(), &info) != 0 || !S_ISBLK(info.st_mode))
        return false;
    number = static_cast<uint64_t>(info.st_rdev);
    return true;
}

} // namespace

bool CLinuxStorageBackend::Inventory(StorageInventory& out, std::string*)
{
    out = {};
    for (const WholeDisk& disk : ListWholeDisks()) {
        StorageDrive drive;
        drive.id = disk.name;
        drive.model = disk.model;
        drive.removable = disk.removable;
        drive.size = disk.bytes;
        drive.mediaAvailable = disk.bytes > 0;
        StorageBlock block;
        block.id = disk.devicePath;
        block.devicePath = disk.devicePath;
        IsBlockDevice(disk.devicePath, block.deviceNumber);
        block.driveId = disk.name;
        block.size = disk.bytes;
        out.drives.push_back(std::move(drive));
        out.blocks.push_back(std::move(block));
    }

    // Mounted FAT, NTFS and exFAT volumes. A mounted whole disk (a card without a partition
    // table) is a second block next to its disk's: one is listed as a volume, the other
    // as a drive.
    std::set<std::string> seen;
    for (const MountedVolume& mount : ListMounts()) {
        uint64_t number = 0;
        if (mount.source.rfind("/dev/", 0) != 0 || !IsBlockDevice(mount.source, number))
            continue;
        if (!MayHoldKnownVolume(mount.fsType))
            continue;   // not even a candidate: skip before touching the device
        if (!seen.insert(mount.source).second)
            continue;   // a second mount of the same volume (a bind mount) is listed once
        FileSystemProbe probe;
        ProbeFileSystem(mount.source, probe);
        StorageBlock block;
        block.id = "mount:" + mount.source;
        block.devicePath = mount.source;
        block.deviceNumber = number;
        block.driveId = DiskNameOf(mount.source);
        block.isPartition = block.driveId != mount.source.substr(5);
        block.fsType = VolumeFileSystemFor(mount.fsType, probe.type);
        block.fsLabel = probe.label;
        block.fsVersion = probe.version;
        block.mountPoints.push_back(mount.mountPoint);
        if (block.fsType.empty())
            continue;
        out.blocks.push_back(std::move(block));
    }
    return true;
}
