// "Do not save onto the device you are recovering from": which volume and which physical
// disk a scanned device or a destination folder lies on, and whether a folder can take
// new files at all.
#pragma once

#include <string>

struct DiskIdentity {
    // Linux: the device number ("8:17"); Windows: the drive letter ("E:") or, for a volume
    // mounted in a folder, its volume name.
    std::string volume;
    // The physical disk: Linux its kernel name ("sdb"), Windows "PhysicalDrive1". Empty
    // when the system does not tell.
    std::string disk;
};

// Of a device being scanned, by the path it is read from; empty for a disk image file
// (an image is never the disk it is stored on).
DiskIdentity DiskOfDevice(const std::string& devicePath);

// Of the folder, or of its nearest existing parent when it does not exist yet.
DiskIdentity DiskOfFolder(const std::string& folder);

// The same volume (the drive letter on Windows), or the same physical disk.
bool SameDisk(const DiskIdentity& a, const DiskIdentity& b);

// Whether new files can be made in the existing folder: false with the system's reason
// when this user may not write there or its file system or medium is read-only.
bool FolderTakesFiles(const std::string& folder, std::string& reason);
