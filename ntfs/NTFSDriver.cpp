#include "ntfs/NTFSDriver.h"

#include <algorithm>
#include <ctime>
#include <new>

#include "carving/Recognition.h"
#include "ntfs/NTFSDirectory.h"
#include "ntfs/NTFSFile.h"

CNTFSDriver::CNTFSDriver()
{
    m_nFsKind = FS_NTFS;
    AttachCarving(*this);
}

CNTFSDriver::~CNTFSDriver() = default;

static_assert(NTFS_BOOT_SECTOR_BYTES == CVolumeDriver::BOOT_SECTOR_BYTES);

bool CNTFSDriver::ParseBootSector(const uint8_t* bytes)
{
    m_boot = NTFSBootSector::Parse(bytes);
    return CheckNTFSBootSector(m_boot).empty();
}

bool CNTFSDriver::Open(uint32_t driveType, const std::string& displayName, bool raw)
{
    if (!CVolumeDriver::Open(driveType, displayName, raw))
        return false;

    m_nFsKind = FS_NTFS;
    m_nBytesPerSector = m_boot.bytesPerSector;
    m_nSectorsPerUnit = m_boot.sectorsPerCluster;
    m_nUnitBytes = m_boot.ClusterBytes();
    m_nUnitBaseSector = 0;
    m_nUnitCount = NTFSUnitCount(m_boot);
    // A volume without a single cluster has no range to sweep (and units - 1 would wrap).
    if (m_nUnitCount == 0)
        return false;
    m_nHighestUnit = m_nUnitCount - 1;
    m_nFirstUnit = 0;
    m_nLastUnit = m_nUnitCount - 1;
    m_nContentChunkBytes = m_nUnitBytes;
    m_nContentGranuleBytes = m_nUnitBytes;

    // An image cut short, or a boot sector that claims more sectors than the device
    // holds, is swept as far as whole clusters go and no further.
    uint64_t deviceSectors = m_hDevice->Size() / m_nBytesPerSector;
    if (m_bRawDevice)
        deviceSectors = deviceSectors > m_nSectorOffset ? deviceSectors - m_nSectorOffset : 0;
    const uint64_t fittingUnits = deviceSectors / m_nSectorsPerUnit;
    if (fittingUnits == 0)
        return false;
    m_nLastUnit = uint32_t(std::min<uint64_t>(m_nLastUnit, fittingUnits - 1));

    try {
        m_unitBuffer.assign(m_nUnitBytes, 0);
    } catch (const std::bad_alloc&) {
        return false;
    }

    BuildTree();
    return true;
}

CNTFSDirectory* CNTFSDriver::DeletedFiles() const
{
    if (!m_pRoot || m_pRoot->ChildCount() < 2)
        return nullptr;
    return static_cast<CNTFSDirectory*>(m_pRoot->Child(1));
}

std::unique_ptr<CDirectory> CNTFSDriver::NewDirectory() const
{
    return std::make_unique<CNTFSDirectory>();
}

std::unique_ptr<CFSFile> CNTFSDriver::NewFile() const
{
    return std::make_unique<CNTFSFile>();
}
