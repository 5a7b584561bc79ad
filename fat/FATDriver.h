// The driver for FAT12, FAT16 and FAT32 volumes and images of them.
//
// The allocation units are the clusters of the data area. Finds are carved from the
// clusters with the common procedure and read back as runs of consecutive clusters; the
// allocation table and the directories are not consulted, so deleted files are found
// like live ones.
#pragma once

#include <cstdint>

#include "carving/Recognition.h"
#include "engine/VolumeDriver.h"
#include "fat/FATBootSector.h"
#include "fat/FATDirectory.h"
#include "fat/FATFile.h"

class CFATDriver : public CVolumeDriver {
public:
    CFATDriver() { AttachCarving(*this); }

    const FATBootSector& BootSector() const { return m_boot; }
    const FATGeometry& Geometry() const { return m_geometry; }
    // The data clusters the boot sector describes (C); the highest cluster number is C + 1.
    uint32_t ClusterCount() const { return m_geometry.clusterCount; }

    // Content comes in chunks of 64 KiB and ends before the first sector that cannot be
    // read.
    static constexpr uint32_t CONTENT_CHUNK_BYTES = 65536;

protected:
    // Parses the boot sector and checks it (CheckFATBootSector).
    bool ParseBootSector(const uint8_t* bytes) override;
    // Units map as SPC x (cluster - 2) + the first data sector; on FAT12/16 units 0 and 1
    // map to the sectors just below the data area. Content runs end after cluster C + 1.
    bool LayoutVolume(UnitLayout& layout) override;
    std::unique_ptr<CDirectory> NewDirectory() const override { return std::make_unique<CFATDirectory>(); }
    std::unique_ptr<CFSFile> NewFile() const override { return std::make_unique<CFATFile>(); }

private:
    FATBootSector m_boot;
    FATGeometry m_geometry;
};
