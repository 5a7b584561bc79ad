// Building the two device lists (volumes, physical drives) from what the system reports,
// and the pieces they are made of, for the command-line tool, the wizard and the tests.
//
// The inventory comes from udisks2 when it is on the system bus, else from the kernel's
// lists. ChooseDevices decides from it alone what is offered and how each device would be
// opened: directly when this process may read it (root, the disk group), else through
// udisks2, which asks polkit. A device of the second kind is listed without being opened
// (a CDeferredDriver): merely showing the list must not make polkit ask for a password;
// OpenListedDevice opens it when the user picks it.
#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "engine/Driver.h"
#include "platform/BlockDevices.h"
#include "platform/DeviceAccess.h"
#include "platform/StorageInventory.h"

// The device lists. Both are cleared before they are filled again; drivers that do not
// open are left out.
void ClearDriverList(DriverList& list);
void EnumerateVolumes(DriverList& list);
void EnumeratePhysicalDrives(DriverList& list);

// Units are 32-bit: a drive of more than 2^32 - 1 sectors is scanned over its first
// 2^32 - 1 sectors instead of wrapping around.
uint32_t ClampedSectorCount(uint64_t deviceBytes, uint32_t bytesPerSector = 512);

// "%s (%s)" with the mount point (or device) and the label, or the first alone.
std::string VolumeDisplayName(const std::string& root, const std::string& label);

// How a listed device is (or would be) opened.
enum class OpenRoute { Direct, UDisks2 };
const char* OpenRouteName(OpenRoute route);   // "direct", "udisks2"

// One device the lists offer.
struct ListedDevice {
    bool wholeDrive = false;       // a physical drive, read sector by sector; else a volume
    std::string devicePath;        // "/dev/sdb1"
    std::string mountPoint;        // volumes that are mounted
    std::string displayName;       // "/media/me/CARD (CARD)", "/dev/sdb1 (CARD)", "Cruzer Blade"
    std::string label;
    std::string fsType;            // volumes: "vfat", "ntfs"
    std::string fsVersion;         // "FAT16", ... when known
    uint32_t driveType = DRIVE_FIXED;
    uint64_t bytes = 0;
    OpenRoute route = OpenRoute::Direct;
    uint8_t drive = 0xFF;          // m_cDrive where the system numbers its devices (Windows:
                                   // the drive letter, the physical drive's number)
};

// What the choice depends on besides the inventory.
struct ListingContext {
    bool opensForUser = false;     // the backend can open what this process cannot (udisks2)
    uint32_t uid = 0;              // the user the program runs as
    std::function<bool(const std::string& devicePath)> canOpenDirectly;
};

// The volumes (FAT and NTFS, mounted or not) and whole drives to offer, each with its
// route, volumes first, each kind in device order. A device this process can read is
// always offered. One it cannot read is offered only through udisks2, and then not when
// udisks2 hints that it belongs to the system or is to be ignored (the system disk's
// partitions), unless it is a loop device this user attached (a disk image set up with
// udisksctl loop-setup or GNOME Disks), which counts as removable.
std::vector<ListedDevice> ChooseDevices(const StorageInventory& inventory, const ListingContext& context);

// The system's inventory and the context it is read in, from the first of the system's
// backends that answers (Linux: udisks2, else the kernel's lists; Windows: its drive
// calls). backendName gets "udisks2", "linux" or "win32".
void ReadSystemInventory(StorageInventory& inventory, ListingContext& context, std::string* backendName = nullptr);

// A listed device that is opened only when the user picks it. It carries the list's
// texts (name, capacity, file system) but no device, geometry or tree.
class CDeferredDriver final : public CLogicalDriver {
public:
    explicit CDeferredDriver(ListedDevice device);
    const ListedDevice& Listing() const { return m_listing; }

private:
    ListedDevice m_listing;
};

// How a driver in the lists is opened: deferred ones through udisks2, all others directly.
OpenRoute RouteOf(const CLogicalDriver& driver);

// Opens a listed device now (through udisks2 when it has to: polkit may ask for the
// password, and this waits for the answer): a volume with its file system's driver, or
// raw when that driver refuses the boot sector; a whole drive raw. The driver keeps the
// list's name and drive type. Null with a one-line reason and the kind of failure.
std::unique_ptr<CLogicalDriver> OpenListedDevice(const ListedDevice& device, std::string& error,
                                                 DeviceOpenFailure* failure = nullptr);

// The list's driver for a chosen device: for the direct route opened now (directly only;
// null when it does not open, as a drive without a medium), for the udisks2 route a
// CDeferredDriver.
std::unique_ptr<CLogicalDriver> MakeListDriver(const ListedDevice& device);

// ChooseDevices over the system's inventory.
std::vector<ListedDevice> ChooseSystemDevices(std::string* backendName = nullptr);

// Both lists from one inventory of the system (each list cleared first).
void EnumerateDevices(DriverList& volumes, DriverList& drives, std::string* backendName = nullptr);
// Both lists from chosen devices, through MakeListDriver (the ones that do not open are
// left out); each list cleared first.
void EnumerateDevices(const std::vector<ListedDevice>& devices, DriverList& volumes, DriverList& drives);
