// The one place that knows the concrete drivers: every driver the program scans with is
// made here, with the carving recogniser over its own units.
#pragma once

#include <memory>
#include <string>
#include <vector>

#include "engine/Driver.h"

// A new, unopened driver for a volume whose file system the mount table, libblkid or the
// user names: "vfat", "msdos", "fat..." -> FAT; "ntfs", "ntfs3", "ntfs-3g", "fuseblk" ->
// NTFS; "exfat" -> exFAT. Null for anything else.
std::unique_ptr<CLogicalDriver> CreateVolumeDriver(const std::string& fsType);

// A FAT ("vfat"), NTFS ("ntfs") or exFAT ("exfat") volume driver over an already opened
// device that holds the volume from its first sector, opened. Null when the driver
// refuses the boot sector; then `refusal`, when given, gets the driver's reason (empty
// when it gave none). Only when sector 0 cannot be read at all is the file system's
// backup boot sector (FAT32, NTFS) tried; the driver then tells where it took it from
// (BootSectorSource).
std::unique_ptr<CLogicalDriver> OpenVolumeDriver(DevicePtr device, const std::string& fsType,
                                                 const std::string& devicePath, const std::string& mountPoint,
                                                 const std::string& displayName, uint32_t driveType,
                                                 std::string* refusal = nullptr);

// The file-system names of the volume drivers, in the order in which their boot-sector
// tests decide what a device holds: "vfat", then "ntfs", then "exfat".
const std::vector<std::string>& VolumeRecognitionOrder();

// The first volume driver, in that order, whose own boot-sector test accepts the device;
// null when none does. Reads the boot sector (and the backup boot sectors when sector 0
// cannot be read), nothing else.
std::unique_ptr<CLogicalDriver> RecogniseVolume(const DevicePtr& device, const std::string& devicePath,
                                                const std::string& mountPoint, const std::string& displayName,
                                                uint32_t driveType);

// The raw driver over an opened whole drive (or image) that `info` describes, opened;
// null when it has no sector to scan.
std::unique_ptr<CLogicalDriver> OpenRawDriver(DevicePtr device, const DriveInfo& info);

// The same for a device described by its size alone: 512-byte sectors, one per unit.
// displayName names its root. Null with a one-line reason when it is too small.
std::unique_ptr<CLogicalDriver> OpenRawDriver(DevicePtr device, const std::string& displayName,
                                              uint32_t driveType, std::string& error);
