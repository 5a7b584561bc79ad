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

uint64_t CNTFSDriver::UnitToSector(uint32_t unit)
{
    return uint64_t(unit) * m_nSectorsPerUnit;
}

uint64_t CNTFSDriver::UnitByteOffset(uint32_t unit)
{
    return DeviceOffset(UnitToSector(unit), m_nBytesPerSector);
}

static_assert(NTFS_BOOT_SECTOR_BYTES == CVolumeDriver::BOOT_SECTOR_BYTES);

bool CNTFSDriver::ParseBootSector(const uint8_t* bytes)
{
    m_boot = NTFSBootSector::Parse(bytes);
    return CheckNTFSBootSector(m_boot).empty();
}

bool CNTFSDriver::Open(uint8_t drive, uint32_t driveType, const std::string& displayName, bool raw)
{
    if (!CVolumeDriver::Open(drive, driveType, displayName, raw))
        return false;

    m_nFsKind = FS_NTFS;
    m_nBytesPerSector = m_boot.bytesPerSector;
    m_nSectorsPerUnit = m_boot.sectorsPerCluster;
    m_nUnitBytes = m_boot.ClusterBytes();
    m_nRootUnit = 0;
    m_nFirstDataSector = 0;
    m_nRootSector = 0;
    m_nUnitCount = NTFSUnitCount(m_boot);
    // A volume without a single cluster has no range to sweep (and units - 1 would wrap).
    if (m_nUnitCount == 0)
        return false;
    m_nFirstUnit = 0;
    m_nLastUnit = m_nUnitCount - 1;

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

void CNTFSDriver::BuildTree()
{
    delete m_pRoot;
    m_pRoot = nullptr;
    m_pLostFiles = nullptr;
    m_pDeletedFiles = nullptr;

    auto* root = new CNTFSDirectory;
    root->m_pDriver = this;
    root->m_strName = m_szDisplayName;
    root->m_nStatus = FILE_STATUS_EXIST;
    m_pRoot = root;

    const int64_t now = std::time(nullptr);
    auto makeSynthetic = [&](const char* name) {
        auto* dir = new CNTFSDirectory;
        dir->m_pDriver = this;
        dir->m_pParent = root;
        dir->m_strName = name;
        dir->m_tCreated = dir->m_tModified = dir->m_tAccessed = now;
        dir->m_dwAttributes = 0;
        dir->m_nStatus = FILE_STATUS_EXIST;
        root->AppendChild(dir);
        return dir;
    };
    m_pLostFiles = makeSynthetic("LostFiles");
    m_pDeletedFiles = makeSynthetic("DeletedFiles");
}

bool CNTFSDriver::CarveAtUnit(uint32_t unit, CClaimedUnits* claimed, IWindowSink* sink)
{
    return CarveFoundFile(&CNTFSFile::m_nStartUnit, unit, false, claimed, sink);
}
