#include "platform/Win32Drives.h"

#include <cctype>

namespace {

constexpr uint32_t TYPE_REMOVABLE = 2;
constexpr uint32_t TYPE_FIXED = 3;

char UpperLetter(char c)
{
    return static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
}

// "E:\" and the like: a letter, a colon, a separator.
bool IsDriveRoot(const std::string& root)
{
    return root.size() >= 2 && std::isalpha(static_cast<unsigned char>(root[0])) && root[1] == ':';
}

} // namespace

std::string VolumeFsTypeOf(const std::string& fileSystemName)
{
    if (fileSystemName.compare(0, 3, "FAT") == 0)
        return "vfat";
    if (fileSystemName == "NTFS")
        return "ntfs";
    if (fileSystemName == "exFAT")
        return "exfat";
    return {};
}

uint32_t DriveTypeOfMedia(uint32_t mediaType)
{
    if (mediaType >= 1 && mediaType <= 11)
        return TYPE_REMOVABLE;
    return mediaType == 12 ? TYPE_FIXED : 0;
}

std::string VolumeDevicePath(char letter)
{
    return std::string("\\\\.\\") + UpperLetter(letter) + ":";
}

std::string PhysicalDrivePath(uint32_t index)
{
    return "\\\\.\\PhysicalDrive" + std::to_string(index);
}

bool CWin32StorageBackend::Inventory(StorageInventory& out, std::string*)
{
    out = {};
    for (const std::string& root : m_pCalls->LogicalDriveStrings()) {
        if (!IsDriveRoot(root))
            continue;
        const uint32_t type = m_pCalls->DriveType(root);
        if (type != TYPE_REMOVABLE && type != TYPE_FIXED)
            continue;   // network, optical, RAM disks and unknown drives
        Win32VolumeInformation volume;
        if (!m_pCalls->VolumeInformation(root, volume))
            continue;   // no medium, or nothing the system can read
        StorageBlock block;
        block.fsType = VolumeFsTypeOf(volume.fileSystem);
        if (block.fsType.empty())
            continue;   // CDFS, UDF, ReFS: no driver
        const char letter = UpperLetter(root[0]);
        block.id = std::string("volume:") + letter;
        block.devicePath = VolumeDevicePath(letter);
        block.fsLabel = volume.label;
        block.fsVersion = volume.fileSystem;
        block.mountPoints.push_back(root);
        block.drive = static_cast<uint8_t>(letter);
        block.driveType = type;
        out.blocks.push_back(std::move(block));
    }

    for (uint32_t index = 0; index < PHYSICAL_DRIVE_LIMIT; ++index) {
        Win32PhysicalDrive physical;
        if (!m_pCalls->QueryPhysicalDrive(index, physical))
            continue;   // no such drive (numbers may have gaps), or no right to open it
        StorageDrive drive;
        drive.id = "PhysicalDrive" + std::to_string(index);
        drive.model = physical.product;
        drive.removable = DriveTypeOfMedia(physical.mediaType) == TYPE_REMOVABLE;
        drive.mediaAvailable = physical.bytes > 0;
        drive.size = physical.bytes;
        StorageBlock block;
        block.id = "disk:" + std::to_string(index);
        block.devicePath = PhysicalDrivePath(index);
        block.driveId = drive.id;
        block.size = physical.bytes;
        block.drive = static_cast<uint8_t>(index);
        out.drives.push_back(std::move(drive));
        out.blocks.push_back(std::move(block));
    }
    return true;
}
