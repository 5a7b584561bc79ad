// The drivers of file systems that a boot sector describes (FAT, NTFS). A volume reads its
// boot sector from its own sector 0; a partition inside a larger device is handed over
// with a copy of its boot sector (AttachPartition) and opened with raw = true.
#pragma once

#include <array>
#include <cstdint>
#include <string>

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
    bool ShowsAccessTime() const override { return true; }

protected:
    // Parses a boot sector into the driver's own description; true when it passes the
    // file system's checks.
    virtual bool ParseBootSector(const uint8_t* bytes) = 0;
    // The layout of the volume whose boot sector was parsed; false when it has no unit.
    virtual bool LayoutVolume(UnitLayout& layout) = 0;

private:
    std::array<uint8_t, BOOT_SECTOR_BYTES> m_bootSector{};
    bool m_bBootSectorGiven = false;   // by AttachPartition
};
