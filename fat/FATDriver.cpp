#include "fat/FATDriver.h"

#include <algorithm>
#include <cstring>
#include <ctime>
#include <new>

#include "carving/Recognition.h"
#include "engine/DirEntry.h"
#include "fat/FATDirectory.h"
#include "fat/FATFile.h"

CFATDriver::CFATDriver()
{
    AttachCarving(*this);
}
CFATDriver::~CFATDriver() = default;

int64_t CFATDriver::ClusterFirstSector(uint64_t cluster) const
{
    return int64_t(m_nSectorsPerUnit) * (int64_t(cluster) - 2) + int64_t(m_nFirstDataSector);
}

uint64_t CFATDriver::UnitToSector(uint32_t unit)
{
    const int64_t sector = ClusterFirstSector(unit);
    // Only reachable for units outside the sweep range: a sector no device has.
    return sector < 0 ? UINT64_MAX : uint64_t(sector);
}

uint64_t CFATDriver::UnitByteOffset(uint32_t unit)
{
    const uint64_t sector = UnitToSector(unit);
    if (sector == UINT64_MAX)
        return UINT64_MAX;
    return DeviceOffset(sector, m_nBytesPerSector);
}

static_assert(FAT_BOOT_SECTOR_BYTES == CVolumeDriver::BOOT_SECTOR_BYTES);

bool CFATDriver::ParseBootSector(const uint8_t* bytes)
{
    m_boot = FATBootSector::Parse(bytes);
    return CheckFATBootSector(m_boot).empty();
}

bool CFATDriver::Open(uint8_t drive, uint32_t driveType, const std::string& displayName, bool raw)
{
    if (!CVolumeDriver::Open(drive, driveType, displayName, raw))
        return false;

    if (!ComputeFATGeometry(m_boot, m_geometry))
        return false;

    m_nFsKind = m_geometry.fsKind;
    m_nBytesPerSector = m_boot.bytesPerSector;
    m_nSectorsPerUnit = m_boot.sectorsPerCluster;
    m_nUnitBytes = m_boot.ClusterBytes();
    m_nRootUnit = m_geometry.rootUnit;
    m_nFirstDataSector = m_geometry.firstDataSector;
    m_nRootSector = m_geometry.rootSector;
    m_nUnitCount = m_geometry.clusterCount;
    m_nFirstUnit = m_nRootUnit;
    m_nLastUnit = m_geometry.clusterCount;
    if (!FitRangeToDevice())
        return false;

    try {
        m_dataSector.assign(size_t(2) * m_nBytesPerSector, 0);
        m_unitBuffer.assign(m_nUnitBytes, 0);
    } catch (const std::bad_alloc&) {
        return false;
    }
    m_nCachedSector = NO_SECTOR;

    BuildTree();
    return true;
}

bool CFATDriver::FitRangeToDevice()
{
    const int64_t spc = m_nSectorsPerUnit;
    int64_t deviceSectors = int64_t(std::min<uint64_t>(m_hDevice->Size() / m_nBytesPerSector, INT64_MAX / 2));
    if (m_bRawDevice)
        deviceSectors -= m_nSectorOffset;

    // Lowest unit whose first sector is not below sector 0 (only an odd FAT12/16 layout
    // with fewer than two clusters' worth of sectors before the data area has one).
    const int64_t lowest = 2 - int64_t(m_nFirstDataSector) / spc;
    const int64_t first = std::max<int64_t>(m_nFirstUnit, lowest);

    // Highest unit whose last sector is still on the device: an image cut short, or a
    // boot sector that claims more clusters than the device holds, is swept as far as it
    // goes and no further.
    const int64_t room = deviceSectors - int64_t(m_nFirstDataSector) - spc;
    const int64_t fitting = room >= 0 ? 2 + room / spc : 2 - (-room + spc - 1) / spc;
    const int64_t last = std::min<int64_t>(m_nLastUnit, fitting);

    if (last < first)
        return false;
    m_nFirstUnit = uint32_t(first);
    m_nLastUnit = uint32_t(last);
    return true;
}

bool CFATDriver::CarveAtUnit(uint32_t unit, CClaimedUnits* claimed, IWindowSink* sink)
{
    return CarveFoundFile(&CFATFile::m_nFirstUnit, unit, true, claimed, sink);
}

void CFATDriver::BuildTree()
{
    delete m_pRoot;
    m_pRoot = nullptr;
    m_pLostFiles = nullptr;

    auto* root = new CFATDirectory;
    root->m_pDriver = this;
    root->m_strName = m_szDisplayName;
    root->m_nStatus = FILE_STATUS_EXIST;
    root->m_nFirstCluster = m_nRootUnit;
    root->m_nFirstSector = m_nRootSector;
    m_pRoot = root;

    auto* lost = new CFATDirectory;
    lost->m_pDriver = this;
    lost->m_pParent = root;
    lost->m_strName = "LostFiles";
    lost->m_tCreated = std::time(nullptr);
    lost->m_tModified = lost->m_tCreated;
    lost->m_tAccessed = lost->m_tCreated;
    lost->m_dwAttributes = 0;
    lost->m_nStatus = FILE_STATUS_EXIST;
    root->AppendChild(lost);
    m_pLostFiles = lost;
}

bool CFATDriver::ReadFileChunk(uint8_t* destination, uint32_t atMost, uint64_t fileSize, uint64_t& cluster,
                               uint64_t& position, uint32_t& bytesOut)
{
    bytesOut = 0;
    if (position >= fileSize)
        return position == fileSize;
    if (m_nBytesPerSector == 0 || m_nSectorsPerUnit == 0 || m_dataSector.size() < m_nBytesPerSector)
        return false;

    const uint32_t bps = m_nBytesPerSector;
    const uint32_t spc = m_nSectorsPerUnit;
    const uint64_t highestCluster = uint64_t(m_geometry.clusterCount) + 1;
    uint64_t n = std::min<uint64_t>(atMost, fileSize - position);
    uint32_t sectorInCluster = uint32_t((position / bps) % spc);
    uint32_t offset = uint32_t(position % bps);
    uint32_t room = bps - offset;

    while (n > 0) {
        // The volume ends after its highest cluster: the content ends there too rather
        // than repeating a cluster into the user's file.
        if (cluster > highestCluster)
            break;
        const int64_t first = ClusterFirstSector(cluster);
        if (first < 0)
            break;
        const uint64_t sector = uint64_t(first) + sectorInCluster;
        if (sector != m_nCachedSector) {
            if (!ReadSectors(sector, m_dataSector.data(), bps, 1)) {
                m_nCachedSector = NO_SECTOR;
                break;
            }
            m_nCachedSector = sector;
        }
        const uint32_t take = uint32_t(std::min<uint64_t>(n, room));
        std::memcpy(destination + bytesOut, m_dataSector.data() + offset, take);
        position += take;
        bytesOut += take;
        n -= take;
        if (take == room) {
            if (++sectorInCluster == spc) {
                sectorInCluster = 0;
                ++cluster;
            }
            offset = 0;
            room = bps;
        } else {
            offset += take;
            room -= take;
        }
    }
    return true;
}
