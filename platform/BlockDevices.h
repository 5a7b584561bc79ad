// What Linux tells about its disks and mounted file systems: the mount table, the whole
// disks under /sys/block, and the file-system type and label that libblkid reads.
// Everything here only reads; nothing is mounted, changed or written.
#pragma once

#include <cstdint>
#include <istream>
#include <string>
#include <vector>

#include "platform/SourceLookup.h"

struct MountedVolume {
    std::string source;       // "/dev/sdb1"
    std::string mountPoint;   // "/media/me/CAMERA"
    std::string fsType;       // "vfat", "ntfs3", "fuseblk", ...
};

// The mount table in the format of /proc/self/mountinfo (escapes such as \040 decoded).
std::vector<MountedVolume> ParseMountInfo(std::istream& in);
std::vector<MountedVolume> ListMounts();

// The file-system name the volume drivers know for a mount's type: "vfat" for vfat and
// msdos, "ntfs" for ntfs, ntfs3 and fuseblk over an NTFS volume, "exfat" for exfat and
// fuseblk over an exFAT volume (ntfs-3g, exfat-fuse: FUSE hides what it serves, so
// probedType, libblkid's TYPE of the source, decides); empty for anything else.
std::string VolumeFileSystemFor(const std::string& mountType, const std::string& probedType);
// Whether a mount of this type may hold a volume the drivers know (before probing it).
bool MayHoldKnownVolume(const std::string& mountType);

// Probes a block device or an image file (read-only) with libblkid: its TYPE, LABEL and
// VERSION. False when it cannot be read or holds no recognisable file system.
bool ProbeFileSystem(const std::string& path, FileSystemProbe& out);

// Whether the disk that holds this block device (the device itself or, for a partition,
// its parent disk) reports removable media.
bool IsOnRemovableDisk(const std::string& devicePath);

// The kernel name of that disk ("sdb" for /dev/sdb1); empty when it is not a block device.
std::string DiskNameOf(const std::string& devicePath);

struct WholeDisk {
    std::string name;        // kernel name: "sdb", "mmcblk0", "nvme0n1"
    std::string devicePath;  // "/dev/sdb"
    std::string model;       // product text, may be empty
    bool removable = false;
    uint64_t bytes = 0;      // from sysfs; 0 for a reader without a card
};

// Kernel names of whole disks worth scanning: sd*, mmcblk*, nvme*n*, vd*, xvd*, hd*; not
// loop, ram, zram, partitions or the boot areas of eMMC chips.
bool IsWholeDiskName(const std::string& name);

// The whole disks under sysBlock (normally /sys/block), sorted by name.
std::vector<WholeDisk> ListWholeDisks(const std::string& sysBlock = "/sys/block");

// The mount whose mount point is exactly this folder (the last one mounted there, which
// hides earlier ones); false when nothing is mounted there.
bool FindMountAt(const std::string& folder, MountedVolume& out);

// The first mount of this block device; false when it is not mounted.
bool FindMountOf(const std::string& devicePath, MountedVolume& out);
