// The one place that knows the concrete drivers: every driver the program scans with is
// made here, with the carving recogniser over its own units.
#pragma once

#include <memory>
#include <string>

#include "engine/Driver.h"

// A new, unopened driver for a volume whose file system the mount table, libblkid or the
// user names: "vfat", "msdos", "fat..." -> FAT; "ntfs", "ntfs3", "ntfs-3g", "fuseblk" ->
// NTFS. Null for anything else.
std::unique_ptr<CLogicalDriver> CreateVolumeDriver(const std::string& fsType);

// A FAT ("vfat") or NTFS ("ntfs") volume driver over an already opened device that holds
// the volume from its first sector, opened. Null when the driver refuses the boot sector.
std::unique_ptr<CLogicalDriver> OpenVolumeDriver(DevicePtr device, const std::string& fsType,
                                                 const std::string& devicePath, const std::string& mountPoint,
                                                 const std::string& displayName, uint32_t driveType);

// The raw driver over an opened whole drive (or image) that `info` describes, opened;
// null when it has no sector to scan.
std::unique_ptr<CLogicalDriver> OpenRawDriver(DevicePtr device, const DriveInfo& info);

// The same for a device described by its size alone: 512-byte sectors, one per unit.
// displayName names its root. Null with a one-line reason when it is too small.
std::unique_ptr<CLogicalDriver> OpenRawDriver(DevicePtr device, const std::string& displayName,
                                              uint32_t driveType, std::string& error);
