// The driver for FAT12, FAT16 and FAT32 volumes and images of them.
//
// The allocation units are the clusters of the data area. Before the sweep, the volume's
// own directories name the files they know, live and deleted, with their folders
// (CFATDirectoryReader); the sweep then carves the clusters they leave with the common
// procedure, as runs of consecutive clusters.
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

    // Content comes in chunks of 64 KiB.
    static constexpr uint32_t CONTENT_CHUNK_BYTES = 65536;
    // FAT32 keeps a copy of its boot sector at sector 6.
    static constexpr uint64_t BACKUP_BOOT_SECTOR = 6;

    std::vector<uint64_t> BackupBootSectors(uint64_t) const override { return {BACKUP_BOOT_SECTOR}; }

    // Reads the allocation table and walks the directories.
    bool ListKnownFiles(KnownListing& listing) override;

protected:
    // Parses the boot sector and checks it (CheckFATBootSector).
    bool ParseBootSector(const uint8_t* bytes) override;
    // A copy counts only as the FAT32 copy that names its own sector.
    bool ParseBackupBootSector(const uint8_t* bytes, uint64_t sector) override;
    // Units map as SPC x (cluster - 2) + the first data sector; on FAT12/16 units 0 and 1
    // map to the sectors just below the data area. Content runs end after cluster C + 1.
    bool LayoutVolume(UnitLayout& layout) override;
    std::unique_ptr<CDirectory> NewDirectory() const override { return std::make_unique<CFATDirectory>(); }
    std::unique_ptr<CFSFile> NewFile() const override { return std::make_unique<CFATFile>(); }

private:
    FATBootSector m_boot;
    FATGeometry m_geometry;
};
