// Building the two device lists (volumes, physical drives) from what Linux reports, and
// the pieces they are made of, for the command-line tool and the tests.
#pragma once

#include <cstdint>
#include <string>

#include "engine/Driver.h"
#include "platform/BlockDevices.h"

// The device lists. Both are cleared before they are filled again; drivers that do not
// open are left out.
void ClearDriverList(DriverList& list);
void EnumerateVolumes(DriverList& list);
void EnumeratePhysicalDrives(DriverList& list);

// Units are 32-bit: a drive of more than 2^32 - 1 sectors is scanned over its first
// 2^32 - 1 sectors instead of wrapping around.
uint32_t ClampedSectorCount(uint64_t deviceBytes, uint32_t bytesPerSector = 512);

// The volume driver name for a mount's file-system type: "vfat" for vfat and msdos, "ntfs"
// for ntfs, ntfs3 and fuseblk over an NTFS boot sector; empty for anything else.
// probedType is libblkid's TYPE of the source (needed for fuseblk).
std::string VolumeFileSystemFor(const std::string& mountType, const std::string& probedType);

// "%s (%s)" with the mount point and the label, or the mount point alone.
std::string VolumeDisplayName(const std::string& root, const std::string& label);

// Opens a whole disk read-only for scanning and describes it: its model text, removable
// (2) or fixed (3), 512-byte sectors, one per unit, the clamped sector count. Null when
// the disk cannot be opened (no rights, no medium).
DevicePtr QueryPhysicalDrive(const WholeDisk& disk, DriveInfo& info, std::string* error = nullptr);
