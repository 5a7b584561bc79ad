#include "fat/FATDriver.h"

static_assert(FAT_BOOT_SECTOR_BYTES == CVolumeDriver::BOOT_SECTOR_BYTES);

bool CFATDriver::LayoutVolume(UnitLayout& layout)
{
    if (!ComputeFATGeometry(m_boot, m_geometry))
        return false;   // no data clusters
    const int64_t spc = m_boot.sectorsPerCluster;
    layout = {.fsKind = m_geometry.fsKind,
              .bytesPerSector = m_boot.bytesPerSector,
              .sectorsPerUnit = m_boot.sectorsPerCluster,
              .unitBaseSector = int64_t(m_geometry.firstDataSector) - 2 * spc,
              .unitCount = m_geometry.clusterCount,
              .firstUnit = m_geometry.rootUnit,
              .lastUnit = m_geometry.clusterCount,
              .highestUnit = m_geometry.clusterCount + 1,
              .contentChunkBytes = CONTENT_CHUNK_BYTES,
              .contentGranuleBytes = m_boot.bytesPerSector};
    return true;
}

bool CFATDriver::ParseBootSector(const uint8_t* bytes)
{
    m_boot = FATBootSector::Parse(bytes);
    return CheckFATBootSector(m_boot).empty();
}
