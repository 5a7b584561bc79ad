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

static_assert(FAT_BOOT_SECTOR_BYTES == CVolumeDriver::BOOT_SECTOR_BYTES);

bool CFATDriver::ParseBootSector(const uint8_t* bytes)
{
    m_boot = FATBootSector::Parse(bytes);
    return CheckFATBootSector(m_boot).empty();
}

bool CFATDriver::Open(uint32_t driveType, const std::string& displayName, bool raw)
{
    if (!CVolumeDriver::Open(driveType, displayName, raw))
        return false;

    if (!ComputeFATGeometry(m_boot, m_geometry))
        return false;

    m_nFsKind = m_geometry.fsKind;
    m_nBytesPerSector = m_boot.bytesPerSector;
    m_nSectorsPerUnit = m_boot.sectorsPerCluster;
    m_nUnitBytes = m_boot.ClusterBytes();
    m_nUnitBaseSector = int64_t(m_geometry.firstDataSector) - 2 * int64_t(m_nSectorsPerUnit);
    m_nUnitCount = m_geometry.clusterCount;
    m_nHighestUnit = m_geometry.clusterCount + 1;
    m_nFirstUnit = m_geometry.rootUnit;
    m_nLastUnit = m_geometry.clusterCount;
    m_nContentChunkBytes = CONTENT_CHUNK_BYTES;
    m_nContentGranuleBytes = m_nBytesPerSector;
    if (!FitRangeToDevice())
        return false;

    try {
        m_unitBuffer.assign(m_nUnitBytes, 0);
    } catch (const std::bad_alloc&) {
        return false;
    }

    BuildTree();
    return true;
}

bool CFATDriver::FitRangeToDevice()
{
    const int64_t spc = m_nSectorsPerUnit;
    int64_t deviceSectors = int64_t(std::min<uint64_t>(m_hDevice->Size() / m_nBytesPerSector, INT64_MAX / 2));
    if (m_bRawDevice)
        deviceSectors -= m_nSectorOffset;

    const int64_t firstDataSector = m_geometry.firstDataSector;

    // Lowest unit whose first sector is not below sector 0 (only an odd FAT12/16 layout
    // with fewer than two clusters' worth of sectors before the data area has one).
    const int64_t lowest = 2 - firstDataSector / spc;
    const int64_t first = std::max<int64_t>(m_nFirstUnit, lowest);

    // Highest unit whose last sector is still on the device: an image cut short, or a
    // boot sector that claims more clusters than the device holds, is swept as far as it
    // goes and no further.
    const int64_t room = deviceSectors - firstDataSector - spc;
    const int64_t fitting = room >= 0 ? 2 + room / spc : 2 - (-room + spc - 1) / spc;
    const int64_t last = std::min<int64_t>(m_nLastUnit, fitting);

    if (last < first)
        return false;
    m_nFirstUnit = uint32_t(first);
    m_nLastUnit = uint32_t(last);
    return true;
}

std::unique_ptr<CDirectory> CFATDriver::NewDirectory() const
{
    return std::make_unique<CFATDirectory>();
}

std::unique_ptr<CFSFile> CFATDriver::NewFile() const
{
    return std::make_unique<CFATFile>();
}
