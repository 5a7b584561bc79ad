// The Windows device lists: the volumes with drive letters (GetLogicalDriveStringsW,
// GetDriveTypeW, GetVolumeInformationW, opened as \\.\E:) and the physical drives
// \\.\PhysicalDrive0 to 127. The list logic takes the Win32 calls through
// IWin32DriveCalls, so that a test can feed it: no raw disk is needed to check it.
#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "platform/StorageInventory.h"

struct Win32VolumeInformation {
    std::string label;        // may be empty
    std::string fileSystem;   // "FAT", "FAT32", "NTFS", "exFAT", "CDFS", ...
};

struct Win32PhysicalDrive {
    std::string product;      // the device's product identification, may be empty
    uint32_t mediaType = 0;   // the geometry's media type: 1 to 11 removable kinds, 12 fixed media
    uint64_t bytes = 0;       // the drive's length
};

class IWin32DriveCalls {
public:
    virtual ~IWin32DriveCalls() = default;
    // The root paths of the logical drives ("C:\", "E:\"), in the order the system gives.
    virtual std::vector<std::string> LogicalDriveStrings() = 0;
    // The drive type of a root path, in the system's numbering (2 removable, 3 fixed, ...).
    virtual uint32_t DriveType(const std::string& root) = 0;
    // Label and file-system name of the volume at a root path; false when the system has
    // none to give (a card reader without a card).
    virtual bool VolumeInformation(const std::string& root, Win32VolumeInformation& out) = 0;
    // Opens \\.\PhysicalDrive<index> read-only and asks for its adapter and device
    // properties, its geometry and its length. False when it does not open or does not answer.
    virtual bool QueryPhysicalDrive(uint32_t index, Win32PhysicalDrive& out) = 0;
};

// Physical drives are looked for at the numbers 0 to PHYSICAL_DRIVE_LIMIT - 1.
inline constexpr uint32_t PHYSICAL_DRIVE_LIMIT = 128;

// The file-system type the volume drivers take for the system's file-system name: a name
// that begins with "FAT" is "vfat", "NTFS" is "ntfs", "exFAT" is "exfat", anything else
// "" (no driver).
std::string VolumeFsTypeOf(const std::string& fileSystemName);

// 2 (removable) for the media types 1 to 11, 3 (fixed) for 12, 0 for any other.
uint32_t DriveTypeOfMedia(uint32_t mediaType);

// "\\.\E:" for the letter E, "\\.\PhysicalDrive1" for drive 1.
std::string VolumeDevicePath(char letter);
std::string PhysicalDrivePath(uint32_t index);

// The inventory of the volumes and physical drives that IWin32DriveCalls reports: fixed
// and removable volumes whose file system has a driver, each with its drive letter and
// type, and every physical drive that answers.
class CWin32StorageBackend final : public IStorageBackend {
public:
    explicit CWin32StorageBackend(std::shared_ptr<IWin32DriveCalls> calls) : m_pCalls(std::move(calls)) {}
    const char* Name() const override { return "win32"; }
    bool Inventory(StorageInventory& out, std::string* error = nullptr) override;
    bool OpensForUser() const override { return false; }

private:
    std::shared_ptr<IWin32DriveCalls> m_pCalls;
};

// The calls of the running Windows system (Windows builds only).
std::shared_ptr<IWin32DriveCalls> SystemDriveCalls();
