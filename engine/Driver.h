// The drivers: one object per storage target the user can scan (a FAT or NTFS volume,
// or a whole drive read sector by sector). A driver owns its device, its buffers and
// its entry tree, sweeps its allocation units, and carries the carving cursor.
#pragma once

#include <cstdint>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

#include "carving/FileTypes.h"
#include "platform/Device.h"

class CDirectory;
class CFSFile;
class IWindowSink;

enum : uint32_t {
    FS_FAT12 = 0,
    FS_FAT16 = 1,
    FS_FAT32 = 2,
    FS_NTFS = 3,
    FS_VIRTUAL = 4,
};

enum : uint32_t {
    DRIVE_UNKNOWN = 0,
    DRIVE_REMOVABLE = 2,
    DRIVE_FIXED = 3,
};

// How the physical-drive enumeration describes a drive to the raw driver.
struct DriveInfo {
    std::string name;                 // product identification, may be empty
    uint32_t driveType = DRIVE_UNKNOWN;
    uint32_t bytesPerSector = 512;
    uint32_t sectorsPerUnit = 1;
    uint32_t totalSectors = 0;        // clamped to what 32-bit units address
};

// One bit per unit: set = examined or occupied by a find.
class CClaimedUnits {
public:
    // Room for units 0 .. lastUnit. False when the memory cannot be had.
    bool Allocate(uint32_t lastUnit);
    void Set(uint32_t unit);
    bool Test(uint32_t unit) const;
    bool Empty() const { return m_bits.empty(); }

private:
    std::vector<uint8_t> m_bits;
};

class CDriver {
public:
    CDriver();
    virtual ~CDriver();
    CDriver(const CDriver&) = delete;
    CDriver& operator=(const CDriver&) = delete;

    virtual uint64_t UnitToSector(uint32_t unit);
    virtual bool CarveAtUnit(uint32_t unit, CClaimedUnits* claimed, IWindowSink* sink);
    virtual bool CheckVolume();
    virtual void BuildTree();

    bool ReadSectors(uint64_t firstSector, void* buffer, uint32_t bytesPerSector, uint32_t count);
    // The same sectors in place (CDevice::View), or null: then ReadSectors reads them.
    const uint8_t* ViewSectors(uint64_t firstSector, uint32_t bytesPerSector, uint32_t count);
    bool EnsureFoundBuffer(uint64_t bytes);
    // The device byte offset of a sector of this driver.
    uint64_t DeviceOffset(uint64_t firstSector, uint32_t bytesPerSector) const;

    // The device went away (a card pulled out): the sweep ends early, with the finds so
    // far, and nothing more can be read from it.
    bool DeviceLost() const;

    std::string GetCapacityText() const;
    std::string GetFileSystemName() const;

    // The text that stands for the root in a folder path: the mount point when there is
    // one ("E:\" on Windows), else the device path, with a final separator.
    std::string RootFolderText() const;

    uint32_t m_nFsKind = FS_VIRTUAL;
    uint32_t m_nDriveType = DRIVE_FIXED;
    std::string m_szDisplayName;
    DevicePtr m_hDevice;
    uint32_t m_nUnitBytes = 0;
    uint32_t m_nSectorsPerUnit = 0;
    uint32_t m_nBytesPerSector = 0;
    uint32_t m_nRootUnit = 0;
    uint32_t m_nFirstDataSector = 0;
    uint32_t m_nRootSector = 0;
    uint32_t m_nUnitCount = 0;
    uint32_t m_nFirstUnit = 0;
    uint32_t m_nLastUnit = 0;
    uint32_t m_nCursorOffset = 0;
    uint32_t m_nCursorUnit = 0;
    std::vector<uint8_t> m_pUnitBuffer;
    std::vector<uint8_t> m_pUnitBuffer2;
    // The bytes of the cursor's unit: in place in the read-ahead when the device can show
    // them so, else m_pUnitBuffer. Valid until the cursor loads another unit.
    const uint8_t* m_pUnitData = nullptr;
    bool m_bRawDevice = false;
    uint32_t m_nSectorOffset = 0;
    uint8_t m_cDrive = 0xFF;
    uint64_t m_nFoundBufferSize = 0;
    std::unique_ptr<uint8_t[]> m_pFoundBuffer;

    // The device (or image) the driver reads, and for a mounted volume its mount point
    // (Linux: its folder; Windows: its drive root, "E:\", whose letter is m_cDrive). The
    // root's folder text uses the mount point when there is one, else the device path.
    std::string m_strDevicePath;
    std::string m_strMountPoint;

    // Content reads of one driver share its sector caches and second unit buffer; a
    // preview on the user-interface thread may read while a scan or a save runs.
    std::recursive_mutex m_contentLock;
};

class CLogicalDriver : public CDriver {
public:
    ~CLogicalDriver() override;

    // Remembers the target; a volume (raw == false) opens m_strDevicePath read-only
    // (set it before calling).
    virtual bool Open(uint8_t drive, uint32_t driveType, const std::string& displayName, bool raw);
    virtual bool AttachPartition(DevicePtr device, const uint8_t* bootSector, uint32_t sectorOffset);
    virtual bool ReadUnit(uint32_t unit, uint32_t reserved, uint8_t* buffer);
    // The bytes ReadUnit would deliver, in place, or null (see CDevice::View).
    virtual const uint8_t* ViewUnit(uint32_t unit);
    bool ReadUnitToBuffer(uint32_t unit);

    // Whether entries show their access time with the time of day. The file systems keep
    // one (the FAT and NTFS drivers answer true); the raw driver has none to show.
    virtual bool ShowsAccessTime() const { return false; }

    // The sweep over m_nFirstUnit .. m_nLastUnit. False when stopped, out of memory or
    // when the device went away (DeviceLost).
    bool SweepUnits(IWindowSink* sink, uint32_t& foundCount);

    // The common carve step; drivers call it from CarveAtUnit with their own file object.
    // The file's name, type, times, sizes and status are filled in here.
    bool CarveWith(std::unique_ptr<CFSFile> file, uint32_t unit, uint32_t size, const std::string& type,
                   bool roundSizeOnDisk, CClaimedUnits* claimed, IWindowSink* sink);

    // Signature recognition and the carving cursor.
    bool RecogniseAtUnit(uint32_t unit, std::string& type, uint32_t& size);
    bool MeasureFile(uint32_t unit, const uint8_t* header, std::string& type, uint32_t& size);
    bool SeekUnit(uint32_t unit);
    int64_t SkipBytes(uint32_t n);
    uint32_t ReadBytes(void* destination, uint32_t n);
    int64_t FindPattern(const uint8_t* pattern, uint32_t length);

    CDirectory* m_pRoot = nullptr;        // owned
    CDirectory* m_pLostFiles = nullptr;   // owned through the root
    CTypeSelection TypeSelection;         // which types this driver carves

protected:
    // Loads the cursor's unit into m_pUnitData; false when outside the sweep range or
    // unreadable.
    bool LoadCursorUnit();
    // m_pUnitData = the unit's bytes, in place or read into m_pUnitBuffer; no range check.
    bool LoadUnitData(uint32_t unit);

    // CarveAtUnit for a driver whose finds are FileT objects: a file recognised at the
    // unit becomes a FileT whose first unit (the member firstUnit) is the unit, and is
    // carved with CarveWith.
    template <class FileT, class UnitT>
    bool CarveFoundFile(UnitT FileT::*firstUnit, uint32_t unit, bool roundSizeOnDisk, CClaimedUnits* claimed,
                        IWindowSink* sink)
    {
        if (!claimed)
            return false;
        std::string type;
        uint32_t size = 0;
        if (!RecogniseAtUnit(unit, type, size))
            return false;
        auto file = std::make_unique<FileT>();
        (*file).*firstUnit = unit;
        return CarveWith(std::move(file), unit, size, type, roundSizeOnDisk, claimed, sink);
    }
};

// The device lists. Both are cleared before they are filled again.
using DriverList = std::vector<std::unique_ptr<CLogicalDriver>>;
void ClearDriverList(DriverList& list);
void EnumerateVolumes(DriverList& list);
void EnumeratePhysicalDrives(DriverList& list);

// A new, unopened driver for a volume whose file system libblkid (or the boot sector)
// names: "vfat"/"msdos" -> FAT, "ntfs"/"ntfs3" -> NTFS. Null for anything else.
std::unique_ptr<CLogicalDriver> CreateVolumeDriver(const std::string& fsType);
