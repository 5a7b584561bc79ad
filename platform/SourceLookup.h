// What the system knows about a path that the user names as the source of a scan: a
// device (Linux: /dev/sdb1; Windows: E:, \\.\E:, \\.\PhysicalDrive1), the mount point of
// a volume (Linux), or a disk image file; what is to be read for it, and the names and
// type the system gives it. Only ever looks; nothing is opened for writing.
#pragma once

#include <cstdint>
#include <string>

struct FileSystemProbe {
    std::string type;     // "vfat", "ntfs", "exfat", ... empty when none or unknown
    std::string label;    // may be empty
    std::string version;  // "FAT16", ... when known
    bool opened = false;  // the system could look (false: nothing is known)
};

struct SourceFacts {
    std::string devicePath;     // what is read: the device, or the image file itself
    std::string mountPoint;     // a mounted volume's folder (Linux) or drive root "E:\" (Windows)
    bool isDevice = false;      // a device, not an image file
    uint8_t drive = 0xFF;       // Windows: a volume's drive letter, a physical drive's number
    uint32_t driveType = 3;     // 2 removable, 3 fixed, in the Windows numbering
    FileSystemProbe fileSystem; // what the system says the volume holds
    std::string model;          // a whole disk's product name, when the system gives one
};

// False with a one-line reason ("card.img: no such file or device") when the path leads
// to nothing that can be scanned.
bool LookUpSource(const std::string& path, SourceFacts& facts, std::string& error);

// What a source can be on this system, in a few words for a program's help.
const char* SourceKindsText();
