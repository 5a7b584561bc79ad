// Opening what the user names as the source of a scan: a block device, a disk image, or
// the mount point of a mounted volume, as a raw drive or as a FAT or NTFS volume.
#pragma once

#include <memory>
#include <string>

#include "engine/Driver.h"

enum class SourceKind {
    Auto,    // FAT, NTFS or exFAT when the boot sector says so and the driver accepts it, else raw
    Raw,     // the whole target as a row of 512-byte sectors
    Fat,     // a FAT volume, or an error
    Ntfs,    // an NTFS volume, or an error
    ExFat,   // an exFAT volume, or an error
};

// "auto", "raw", "fat", "ntfs", "exfat". False for anything else.
bool ParseSourceKind(const std::string& text, SourceKind& kind);

// The open driver for the source, with m_strDevicePath (what is read) and, when the
// source is a mounted volume, m_strMountPoint set. Null with a one-line reason in error
// ("card.img: not a FAT volume", "/dev/sdb: permission denied: raw devices need root or
// the disk group", ...). Only ever reads the source. When `auto` carves the whole source
// because a volume driver refused its boot sector, `notice` (when given) says why.
std::unique_ptr<CLogicalDriver> OpenSource(const std::string& path, SourceKind kind, std::string& error,
                                           std::string* notice = nullptr);
