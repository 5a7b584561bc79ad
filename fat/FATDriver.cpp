/*
 * Ties a FAT volume to the common scan: the parsed boot sector in m_boot gives the geometry and
 * unit layout, and listing the known files needs both m_boot and m_geometry filled before it loads
 * the table and walks the folders.
 */
#include "fat/FATDriver.h"

#include "fat/FATDirectoryReader.h"
#include "fat/FATTable.h"

static_assert(FAT_BOOT_SECTOR_BYTES == CVolumeDriver::BOOT_SECTOR_BYTES);

bool CFATDriver::LayoutVolume(UnitLayout& layout)
{
    if (!ComputeFATGeometry(m_boot, m_geometry))
        return false;   // no data clusters
    // Cluster numbers start at 2, so the base lies two clusters below the data area: with data at
    // sector 1000 and 8 sectors per cluster it is 984, and cluster 2 maps to 984 + 16 = 1000.
    const int64_t spc = m_boot.sectorsPerCluster;
    layout = {.fsKind = m_geometry.fsKind,
              .bytesPerSector = m_boot.bytesPerSector,
              .sectorsPerUnit = m_boot.sectorsPerCluster,
              .unitBaseSector = int64_t(m_geometry.firstDataSector) - 2 * spc,
              .unitCount = m_geometry.clusterCount,
              .firstUnit = m_geometry.rootUnit,
              .lastUnit = m_geometry.clusterCount,
              .highestUnit = m_geometry.clusterCount + 1,
              .contentChunkBytes = CONTENT_CHUNK_BYTES};
    return true;
}

bool CFATDriver::ParseBootSector(const uint8_t* bytes)
{
    m_boot = FATBootSector::Parse(bytes);
    m_strRefusal = CheckFATBootSector(m_boot);
    return m_strRefusal.empty();
}

bool CFATDriver::ListKnownFiles(KnownListing& listing)
{
    CFATTable table;
    if (!table.Load(*this, m_boot, m_geometry))
        return false;
    CFATDirectoryReader reader(*this, m_boot, m_geometry, table);
    return reader.Read(listing);
}

bool CFATDriver::ParseBackupBootSector(const uint8_t* bytes, uint64_t sector)
{
    // Parsing replaces m_boot and m_strRefusal even when the copy is then turned down.
    return ParseBootSector(bytes) && m_boot.fatSize16 == 0 && m_boot.backupBootSector == sector;
}
