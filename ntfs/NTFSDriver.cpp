/*
 * Fits NTFS into the volume driver: a boot sector is parsed into m_boot, which then supplies the
 * cluster layout.
 */
#include "ntfs/NTFSDriver.h"

static_assert(NTFS_BOOT_SECTOR_BYTES == CVolumeDriver::BOOT_SECTOR_BYTES);

bool CNTFSDriver::ParseBootSector(const uint8_t* bytes)
{
    m_boot = NTFSBootSector::Parse(bytes);
    m_strRefusal = CheckNTFSBootSector(m_boot);
    return m_strRefusal.empty();
}

bool CNTFSDriver::ParseBackupBootSector(const uint8_t* bytes, uint64_t sector)
{
    // Parsing replaces m_boot even when this returns false. A copy at sector 1000 passes if it
    // counts at most 1000 sectors.
    return ParseBootSector(bytes) && m_boot.totalSectors <= sector;
}

bool CNTFSDriver::LayoutVolume(UnitLayout& layout)
{
    // A volume without a single cluster has no range to sweep (and units - 1 would wrap).
    const uint32_t clusters = NTFSUnitCount(m_boot);
    if (clusters == 0)
        return false;
    layout.fsKind = FS_NTFS;
    layout.bytesPerSector = m_boot.bytesPerSector;
    layout.sectorsPerUnit = m_boot.sectorsPerCluster;
    layout.unitCount = clusters;
    layout.lastUnit = layout.highestUnit = clusters - 1;
    return true;
}

CNTFSDirectory* CNTFSDriver::DeletedFiles() const
{
    if (!m_pRoot || m_pRoot->ChildCount() < 2)
        return nullptr;
    // Index 1 is the place of DeletedFiles in SyntheticFolderNames, so the two must change
    // together.
    return static_cast<CNTFSDirectory*>(m_pRoot->Child(1));
}
