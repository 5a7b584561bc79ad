// The drivers: one object per storage target the user can scan (a FAT or NTFS volume,
// or a whole drive read sector by sector). A driver owns its device, its buffers and its
// entry tree, knows where its allocation units lie, and sweeps them.
#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "engine/ByteExtent.h"
#include "engine/ClaimedUnits.h"
#include "engine/FileRecogniser.h"
#include "engine/FileTypes.h"
#include "engine/KnownFiles.h"
#include "engine/ScanObserver.h"
#include "platform/Device.h"
#include "platform/UnreadableAreas.h"

class CDirectory;
class CFSFile;

enum : uint32_t {
    FS_FAT12 = 0,
    FS_FAT16 = 1,
    FS_FAT32 = 2,
    FS_NTFS = 3,
    FS_VIRTUAL = 4,
    FS_EXFAT = 5,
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

// Where a driver's allocation units lie on its device, which of them the sweep takes,
// and how content is read from them.
struct UnitLayout {
    uint32_t fsKind = FS_VIRTUAL;
    uint32_t bytesPerSector = 0;
    uint32_t sectorsPerUnit = 0;
    int64_t unitBaseSector = 0;        // the sector where unit 0 would begin
    uint32_t unitCount = 0;            // the target's units, for its capacity
    uint32_t firstUnit = 0;            // the sweep range
    uint32_t lastUnit = 0;
    uint32_t highestUnit = 0;          // every content that runs through units ends with it
    uint32_t contentChunkBytes = 0;    // content is read in chunks of this; 0: one unit
};

class CDriver {
public:
    CDriver();
    virtual ~CDriver();
    CDriver(const CDriver&) = delete;
    CDriver& operator=(const CDriver&) = delete;

    virtual bool CheckVolume();
    virtual void BuildTree();

    // Every read of the device goes through these. ReadDeviceBytes reads exactly `bytes`
    // at a device byte offset; ViewDeviceBytes shows them in place (CDevice::View) or
    // gives null, and then ReadDeviceBytes reads them.
    bool ReadDeviceBytes(uint64_t offset, void* buffer, size_t bytes);
    const uint8_t* ViewDeviceBytes(uint64_t offset, size_t bytes);
    // The same bytes, except that sectors that cannot be read come back as zeros, their
    // count in `unreadable` (each is asked for once: see CDevice::ReadSalvaging). False
    // only when the range lies past the device's end or the device went away.
    bool ReadDeviceBytesSalvaging(uint64_t offset, void* buffer, size_t bytes, uint64_t& unreadable);
    // The unreadable areas the device has met so far (null when it keeps none), and how
    // many of their bytes lie in [offset, offset + bytes).
    const CUnreadableAreas* UnreadableAreas() const;
    uint64_t KnownUnreadableBytes(uint64_t offset, uint64_t bytes) const;
    // ReadDeviceBytes for a small read at a scattered place (a file's first bytes, a
    // folder's cluster): straight from the device, past the read-ahead that serves the
    // sweep, which would read a whole block around each.
    bool ReadScatteredBytes(uint64_t offset, void* buffer, size_t bytes);
    bool ReadSectors(uint64_t firstSector, void* buffer, uint32_t bytesPerSector, uint32_t count);
    bool EnsureFoundBuffer(uint64_t bytes);
    // The device byte offset of a sector of this driver.
    uint64_t DeviceOffset(uint64_t firstSector, uint32_t bytesPerSector) const;

    // The device went away (a card pulled out): the sweep ends early, with the finds so
    // far, and nothing more can be read from it.
    bool DeviceLost() const;
    // Lost not by going away but by failing every read from some point on (a dying card).
    bool DeviceStoppedAnswering() const;

    std::string GetCapacityText() const;
    std::string GetFileSystemName() const;

    // The text that stands for the root in a folder path: the mount point when there is
    // one ("E:\" on Windows), else the device path, with a final separator.
    std::string RootFolderText() const;

    uint32_t m_nFsKind = FS_VIRTUAL;
    uint32_t m_nDriveType = DRIVE_FIXED;
    std::string m_strDisplayName;
    DevicePtr m_hDevice;
    uint32_t m_nUnitBytes = 0;
    uint32_t m_nSectorsPerUnit = 0;
    uint32_t m_nBytesPerSector = 0;
    uint32_t m_nUnitCount = 0;
    uint32_t m_nFirstUnit = 0;
    uint32_t m_nLastUnit = 0;
    // One unit: the sweep's units are read here when the device cannot show them in
    // place, and the probe keeps a find's first unit here for its walker.
    std::vector<uint8_t> m_unitBuffer;
    bool m_bRawDevice = false;
    uint32_t m_nSectorOffset = 0;
    // The system's number for the device: on Windows a volume's drive letter ('E') or a
    // physical drive's number; 0xFF where the system numbers none (Linux, disk images).
    uint8_t m_cDrive = 0xFF;
    uint64_t m_nFoundBufferSize = 0;
    std::unique_ptr<uint8_t[]> m_pFoundBuffer;

    // The device (or image) the driver reads, and for a mounted volume its mount point
    // (Linux: its folder; Windows: its drive root, "E:\", whose letter is m_cDrive). The
    // root's folder text uses the mount point when there is one, else the device path.
    std::string m_strDevicePath;
    std::string m_strMountPoint;

private:
    // The unreadable areas of a device that keeps none itself (a device in memory).
    CUnreadableAreas m_ownUnreadable;
};

class CLogicalDriver : public CDriver {
public:
    ~CLogicalDriver() override;

    // Remembers the target; a volume (raw == false) opens m_strDevicePath read-only
    // (set it before calling).
    virtual bool Open(uint32_t driveType, const std::string& displayName, bool raw);
    virtual bool AttachPartition(DevicePtr device, const uint8_t* bootSector, uint32_t sectorOffset);

    // Where units lie: unit u begins at sector m_nUnitBaseSector + u x m_nSectorsPerUnit.
    // UINT64_MAX for a unit that would begin below sector 0.
    uint64_t UnitToSector(uint32_t unit) const;
    // The device byte offset at which a unit begins (partition offset included);
    // UINT64_MAX for a unit that would begin below sector 0.
    uint64_t UnitByteOffset(uint32_t unit) const;
    // The unit a device byte offset lies in; false when it lies in none.
    bool UnitAtByteOffset(uint64_t offset, uint32_t& unit) const;
    // The content of `size` bytes that runs through consecutive units from `unit`: it
    // ends with the volume's last unit (m_nHighestUnit), so it may be shorter.
    ByteExtent UnitRunExtent(uint32_t unit, uint64_t size) const;

    bool ReadUnit(uint32_t unit, uint8_t* buffer);
    // The bytes ReadUnit would deliver, in place, or null (see CDevice::View).
    const uint8_t* ViewUnit(uint32_t unit);
    bool ReadUnitToBuffer(uint32_t unit);
    // The unit's bytes: in place when the device can show them so (valid until the next
    // unit is loaded), else read into `buffer` (m_nUnitBytes long) with its unreadable
    // sectors as zeros, counted in `unreadable`. Null when the device cannot deliver the
    // unit at all (past its end, or gone). No range check.
    const uint8_t* LoadUnit(uint32_t unit, uint8_t* buffer, uint64_t& unreadable);

    // Whether entries show their access time with the time of day. The file systems keep
    // one (the FAT and NTFS drivers answer true); the raw driver has none to show.
    virtual bool ShowsAccessTime() const { return false; }

    // The root, named after the driver, and below it the synthetic folders, LostFiles
    // first.
    void BuildTree() override;

    // The sweep over m_nFirstUnit .. m_nLastUnit: every unit not yet claimed is offered to
    // the carve step; foundCount counts the finds the observer accepted. With an observer,
    // progress is reported and the stop signal polled. False when stopped, out of memory
    // or when the device went away (DeviceLost).
    bool SweepUnits(IScanObserver* observer, uint32_t& foundCount);
    // The same over a claimed-unit bitmap that a pass before the sweep may have filled
    // (files known by name claim their units there); an empty one is allocated here.
    bool SweepUnits(IScanObserver* observer, uint32_t& foundCount, CClaimedUnits& claimed);

    // A whole scan: the finds of the last one cleared (ClearFinds), then, with readNames,
    // the files the volume's own directories know (ListKnownFiles) listed below the root
    // in their folders and their units claimed, then the sweep over the units left.
    // foundCount counts the accepted finds of both; m_nNamedFinds those known by name.
    // False as SweepUnits, or when stopped during the pass of names.
    bool Scan(IScanObserver* observer, uint32_t& foundCount, bool readNames = true);
    // The tree as after opening: the synthetic folders empty, no folder known by name.
    void ClearFinds();
    // The files and folders the file system's own directories describe, live and deleted.
    // False when the driver reads none (the raw driver) or the directories cannot be read
    // at all; the scan then carves alone.
    virtual bool ListKnownFiles(KnownListing& listing);
    // The synthetic folder that files known by name and deleted are listed below (NTFS:
    // DeletedFiles); null when they stay in their folders below the root.
    virtual CDirectory* DeletedFilesFolder() const { return nullptr; }
    // Adds the listing's files to the tree (the pass of names of Scan): each file whose
    // first bytes pass the signature test of a selected kind (or, when they cannot be
    // read, whose name's extension names a selected kind) becomes an entry in its
    // folders, status FILE_STATUS_EXIST, FILE_STATUS_DELETED or FILE_STATUS_ORPHAN, with
    // its units claimed, and is offered to the observer. A deleted file that the driver
    // marks overwritten, or that overlaps units already claimed, is left out, or with
    // m_bListOverwritten listed as FILE_STATUS_OVERWRITTEN without a claim (its kind then
    // told by its name when its first bytes are gone). namedCount counts the accepted
    // ones. False only when stopped.
    bool AddKnownFiles(const KnownListing& listing, CClaimedUnits& claimed, IScanObserver* observer,
                       uint32_t& namedCount);

    // The carve step: asks the recogniser about the unit and turns a find into an entry
    // (AddFind). False when nothing counts here.
    bool CarveAtUnit(uint32_t unit, CClaimedUnits* claimed, IScanObserver* observer);
    // A file of `size` bytes found at `unit`: a new entry in LostFiles named after its
    // running number and kind, handed to the observer, with the units it covers claimed.
    // Returns whether the find counts (the observer may reject it).
    bool AddFind(uint32_t unit, uint32_t size, FileTypeCode type, CClaimedUnits* claimed, IScanObserver* observer);
    // After a sweep that met unreadable sectors: the finds whose content has not been read
    // whole are read once, so that each carries its exact count of unreadable bytes.
    void CountUnreadableBytesOfFinds(IScanObserver* observer);

    CDirectory* m_pRoot = nullptr;        // owned
    CDirectory* m_pLostFiles = nullptr;   // owned through the root
    uint32_t m_nNamedFinds = 0;           // accepted finds known by name in the last scan
    CTypeSelection m_typeSelection;       // which types this driver carves
    // The pass of names also lists deleted files whose units another file has taken since
    // (status FILE_STATUS_OVERWRITTEN); they are never claimed.
    bool m_bListOverwritten = false;
    // What recognises files at units during the sweep (each driver gives itself the
    // carving recogniser). Without one the sweep finds nothing.
    std::unique_ptr<IFileRecogniser> m_pRecogniser;
    // Where the running (or last) sweep stands, for readers on other threads.
    CSweepCounters m_sweepCounters;

    // The unit-to-sector mapping (see UnitToSector), and the highest unit number of the
    // volume, with which every content that runs through consecutive units ends.
    int64_t m_nUnitBaseSector = 0;
    uint32_t m_nHighestUnit = 0;
    // How content is read: in chunks of this many bytes (each is one write and one
    // progress report); unreadable sectors in a chunk are zeros.
    uint32_t m_nContentChunkBytes = 0;

protected:
    // Takes the layout of the target's units.
    void SetLayout(const UnitLayout& layout);
    // Ends the sweep range with the last unit that lies wholly on the device, and begins it
    // with the first unit that does not lie below sector 0: an image cut short, or a boot
    // sector that claims more than the device holds, is swept as far as it goes. False
    // when no unit is left.
    bool FitRangeToDevice();
    // The end of opening: the unit buffer and the tree. False without memory.
    bool FinishOpen();

    // The driver's own classes of entries; null for a driver without a tree.
    virtual std::unique_ptr<CDirectory> NewDirectory() const;
    virtual std::unique_ptr<CFSFile> NewFile() const;
    // The synthetic folders below the root, in order; the first is LostFiles.
    virtual std::vector<std::string> SyntheticFolderNames() const { return {"LostFiles"}; }
    // The size on disk of a find: whole units (the NTFS driver keeps the size).
    virtual uint64_t SizeOnDisk(uint64_t size) const;
    // Hands a new entry (complete, in the tree) to the observer with its bytes: whether
    // it counts. A find whose bytes cannot be had in memory counts without reaching it.
    bool OfferFind(CFSFile& entry, IScanObserver* observer);
};

using DriverList = std::vector<std::unique_ptr<CLogicalDriver>>;
