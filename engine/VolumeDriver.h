// The drivers of file systems that a boot sector describes (FAT, NTFS). A volume reads its
// boot sector from its own sector 0; a partition inside a larger device is handed over
// with a copy of its boot sector (AttachPartition) and opened with raw = true.
#pragma once

#include <array>
#include <cstdint>
#include <string>
#include <vector>

#include "engine/Driver.h"

class CVolumeDriver : public CLogicalDriver {
public:
    // The bytes of a boot sector that the file system drivers parse.
    static constexpr uint32_t BOOT_SECTOR_BYTES = 512;

    // Takes the sector size from the device, reads sector 0 and parses and checks its
    // boot sector (ParseBootSector).
    bool CheckVolume() override;
    // Opening: the target, the device, the boot sector given by AttachPartition (raw =
    // true) or read by CheckVolume, the layout the file system's driver takes from it
    // (LayoutVolume), the range fitted to the device, the unit buffer and the tree.
    bool Open(uint32_t driveType, const std::string& displayName, bool raw) override;
    // Scans a partition inside a larger device: takes the device, a copy of the
    // partition's boot sector and its first sector; a later Open with raw = true uses them.
    bool AttachPartition(DevicePtr device, const uint8_t* bootSector, uint32_t sectorOffset) override;
    // The same with the file system's copy of the boot sector, read from `backupSector`
    // (counted in the device's sectors from the volume's start) because its sector 0
    // cannot be read. The copy must say that it is one (BackupBootSectors).
    bool AttachBackupBootSector(DevicePtr device, const uint8_t* bootSector, uint64_t backupSector);
    bool ShowsAccessTime() const override { return true; }
    // Why the last boot sector parsed was refused, in a few words ("no boot sector
    // signature"); empty when it was accepted or the driver gives no reason.
    const std::string& RefusalReason() const { return m_strRefusal; }

    // Where the file system keeps a copy of its boot sector, in sectors from the volume's
    // start, for a volume filling `deviceSectors` sectors; empty when it keeps none.
    virtual std::vector<uint64_t> BackupBootSectors(uint64_t deviceSectors) const
    {
        (void)deviceSectors;
        return {};
    }
    // The sector the boot sector was taken from: 0, or a backup's sector.
    uint64_t BootSectorSource() const { return m_nBootSectorSource; }

protected:
    // Parses a boot sector into the driver's own description; true when it passes the
    // file system's checks.
    virtual bool ParseBootSector(const uint8_t* bytes) = 0;
    // Parses a copy found at `sector`: by default as the boot sector itself.
    virtual bool ParseBackupBootSector(const uint8_t* bytes, uint64_t sector)
    {
        (void)sector;
        return ParseBootSector(bytes);
    }
    // The layout of the volume whose boot sector was parsed; false when it has no unit.
    virtual bool LayoutVolume(UnitLayout& layout) = 0;

    // Set by ParseBootSector when it refuses.
    std::string m_strRefusal;

private:
    std::array<uint8_t, BOOT_SECTOR_BYTES> m_bootSector{};
    bool m_bBootSectorGiven = false;   // by AttachPartition
    uint64_t m_nBootSectorSource = 0;
};
