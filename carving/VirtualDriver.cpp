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
    m_strDisplayName = info.name.substr(0, 255);
    // Units 0 and 1 are never swept. An empty drive gets an empty range instead of one
    // that wraps to 2^32 - 1.
    const uint32_t last = info.totalSectors > 0 ? info.totalSectors - 1 : 0;
    SetLayout({.fsKind = FS_VIRTUAL,
               .bytesPerSector = info.bytesPerSector,
               .sectorsPerUnit = info.sectorsPerUnit,
               .unitCount = info.totalSectors,
               .firstUnit = 2,
               .lastUnit = last,
               .highestUnit = last});
    return true;
}

bool CVirtualDriver::Open(uint32_t driveType, const std::string& displayName, bool raw)
{
    if (!CLogicalDriver::Open(driveType, displayName, raw))
        return false;
    // Nothing to read without a device or without room for its units.
    if (!m_hDevice || m_nUnitBytes == 0 || m_nUnitCount == 0)
        return false;
    return FinishOpen();
}
