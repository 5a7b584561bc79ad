#include "carving/VirtualDriver.h"

#include "carving/Recognition.h"

CVirtualDriver::CVirtualDriver()
{
    AttachCarving(*this);
}

bool CVirtualDriver::AttachPhysicalDrive(DevicePtr device, const DriveInfo& info)
{
    m_hDevice = std::move(device);
    m_strDevicePath = m_hDevice ? m_hDevice->Path() : std::string();
    m_nBytesPerSector = info.bytesPerSector;
    m_nSectorsPerUnit = info.sectorsPerUnit;
    m_nUnitBytes = m_nBytesPerSector * m_nSectorsPerUnit;
    m_nUnitBaseSector = 0;
    m_nUnitCount = info.totalSectors;
    m_nFirstUnit = 2;
    // An empty drive gets an empty range instead of one that wraps to 2^32 - 1.
    m_nLastUnit = m_nUnitCount > 0 ? m_nUnitCount - 1 : 0;
    m_nHighestUnit = m_nLastUnit;
    m_nContentChunkBytes = m_nUnitBytes;
    m_nContentGranuleBytes = m_nUnitBytes;
    m_strDisplayName = info.name.substr(0, 255);
    m_nFsKind = FS_VIRTUAL;
    return true;
}

bool CVirtualDriver::Open(uint32_t driveType, const std::string& displayName, bool raw)
{
    if (!CLogicalDriver::Open(driveType, displayName, raw))
        return false;
    // Nothing to read without a device or without room for its units.
    if (!m_hDevice || m_nUnitBytes == 0 || m_nUnitCount == 0)
        return false;
    m_unitBuffer.assign(m_nUnitBytes, 0);
    BuildTree();
    return true;
}

std::unique_ptr<CDirectory> CVirtualDriver::NewDirectory() const
{
    return std::make_unique<CVirtualDirectory>();
}

std::unique_ptr<CFSFile> CVirtualDriver::NewFile() const
{
    return std::make_unique<CVirtualFile>();
}
