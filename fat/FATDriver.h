// The driver for FAT12, FAT16 and FAT32 volumes and images of them.
//
// The allocation units are the clusters of the data area. Finds are carved from the
// clusters with the common procedure and read back as runs of consecutive clusters; the
// allocation table and the directories are not consulted, so deleted files are found
// like live ones.
#pragma once

#include <cstdint>
#include <vector>

#include "engine/VolumeDriver.h"
#include "fat/FATBootSector.h"

class CFATDriver : public CVolumeDriver {
public:
    CFATDriver();
    ~CFATDriver() override;

    // SPC x (cluster - 2) + the first data sector. On FAT12/16 units 0 and 1 map to the
    // sectors just below the data area.
    uint64_t UnitToSector(uint32_t unit) override;
    bool CarveAtUnit(uint32_t unit, CClaimedUnits* claimed, IWindowSink* sink) override;
    void BuildTree() override;
    bool Open(uint8_t drive, uint32_t driveType, const std::string& displayName, bool raw) override;

    // The next piece of a file that runs from `cluster` through consecutive clusters:
    // at most `atMost` bytes from `position` to `destination`, through the one-sector
    // data cache. Advances position and cluster; bytesOut is what was copied. The content
    // ends early at an unreadable sector and after the last cluster of the volume.
    // False only when position lies beyond the file. Callers hold m_contentLock.
    // The cluster is carried in 64 bits so that "past the highest cluster" always exists.
    bool ReadFileChunk(uint8_t* destination, uint32_t atMost, uint64_t fileSize, uint64_t& cluster,
                       uint64_t& position, uint32_t& bytesOut);

    // Byte offset on the device at which a unit begins.
    uint64_t UnitByteOffset(uint32_t unit);

    const FATBootSector& BootSector() const { return m_boot; }
    // The data clusters the boot sector describes (C); the highest cluster number is C + 1.
    uint32_t ClusterCount() const { return m_geometry.clusterCount; }

protected:
    // Parses the boot sector and checks it (CheckFATBootSector).
    bool ParseBootSector(const uint8_t* bytes) override;

private:
    // Fits the sweep range to the device: the range ends at the last cluster that lies
    // wholly on the device, and on FAT12/16 starts at the first unit that does not map
    // below sector 0. False when no unit is left.
    bool FitRangeToDevice();
    // The first sector of a cluster, negative for units that would lie below sector 0.
    int64_t ClusterFirstSector(uint64_t cluster) const;

    FATBootSector m_boot;
    FATGeometry m_geometry;

    static constexpr uint64_t NO_SECTOR = UINT64_MAX;
    uint64_t m_nCachedSector = NO_SECTOR;
    std::vector<uint8_t> m_dataSector;   // 2 x BPS bytes, holds m_nCachedSector
};
