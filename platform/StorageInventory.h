// What the system reports about its drives and block devices, in plain values, and the
// small interface of the places that report it: on Linux udisks2 over the system D-Bus, or
// the kernel's own lists (/sys/block, the mount table, libblkid) where udisks2 is absent;
// on Windows the drive-letter and physical-drive calls. The device lists are built from
// an inventory alone, so tests can hand them one.
#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

// A drive: a disk, a card reader's slot, a USB stick.
struct StorageDrive {
    std::string id;              // the backend's key: a udisks2 object path, a kernel name
    std::string model;           // "Cruzer Blade", "SD/MMC", may be empty
    std::string vendor;          // "SanDisk", may be empty
    std::string connectionBus;   // "usb", "sdio", "ieee1394", empty when unknown
    bool removable = false;      // the drive or its medium is meant to be taken away
    bool mediaAvailable = true;  // false for a card reader without a card
    uint64_t size = 0;
};

// A block device: a whole disk, a partition, a loop device.
struct StorageBlock {
    std::string id;                    // the backend's key
    std::string devicePath;            // "/dev/sdb1"
    uint64_t deviceNumber = 0;         // the device's number (st_rdev), 0 when unknown
    std::string driveId;               // its drive, empty for loop and virtual devices
    bool isPartition = false;
    std::string partitionTableId;      // for a partition: the block that holds its table
    bool hasPartitionTable = false;
    uint64_t size = 0;
    std::string fsType;                // "vfat", "ntfs", "exfat", "ext4", ... empty when none
    std::string fsLabel;
    std::string fsVersion;             // "FAT16", "FAT32", ...
    std::vector<std::string> mountPoints;
    bool hintSystem = false;           // part of the system: not offered to a user by default
    bool hintIgnore = false;           // not to be shown to users at all
    bool isLoop = false;
    uint32_t loopSetupByUid = 0;       // the user who attached it through udisks2 (0: root or unknown)
    std::string loopBackingFile;
    uint8_t drive = 0xFF;              // Windows: a volume's drive letter ('E'), a physical drive's number
    uint32_t driveType = 0;            // the type the system gives this volume itself (Windows), 0: its drive's
};

struct StorageInventory {
    std::vector<StorageDrive> drives;
    std::vector<StorageBlock> blocks;

    const StorageDrive* FindDrive(const std::string& id) const;
    const StorageBlock* FindBlock(const std::string& id) const;
};

class IStorageBackend {
public:
    virtual ~IStorageBackend() = default;

    // "udisks2", "linux" or "win32".
    virtual const char* Name() const = 0;

    // What the system reports now. False with a reason when the backend cannot answer.
    virtual bool Inventory(StorageInventory& out, std::string* error = nullptr) = 0;

    // Whether this backend can open, for this user, a device the process cannot open
    // itself (udisks2 can, after polkit has agreed; the kernel's lists cannot).
    virtual bool OpensForUser() const = 0;
};

// The backends of this system, in the order they are asked: Linux udisks2, then the
// kernel's lists; Windows its own calls.
std::vector<std::unique_ptr<IStorageBackend>> SystemStorageBackends();

// The number of the user the program runs as, for the loop devices a user attached
// himself (Linux); 0 where there is no such number or for root.
uint32_t CurrentUserNumber();
