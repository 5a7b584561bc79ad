#include "carving/VirtualDriver.h"

#include <ctime>

#include "carving/Recognition.h"
#include "engine/OutputFile.h"
#include "engine/WindowSink.h"
#include "platform/StopEvent.h"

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
    m_nUnitCount = info.totalSectors;
    m_nFirstUnit = 2;
    // An empty drive gets an empty range instead of one that wraps to 2^32 - 1.
    m_nLastUnit = m_nUnitCount > 0 ? m_nUnitCount - 1 : 0;
    m_nRootUnit = 2;
    m_nFirstDataSector = 2;
    m_nRootSector = 2;
    m_szDisplayName = info.name.substr(0, 255);
    m_nFsKind = FS_VIRTUAL;
    return true;
}

bool CVirtualDriver::Open(uint8_t drive, uint32_t driveType, const std::string& displayName, bool raw)
{
    if (!CLogicalDriver::Open(drive, driveType, displayName, raw))
        return false;
    // Nothing to read without a device or without room for its units.
    if (!m_hDevice || m_nUnitBytes == 0 || m_nUnitCount == 0)
        return false;
    m_unitBuffer.assign(m_nUnitBytes, 0);
    m_pUnitBuffer2.assign(m_nUnitBytes, 0);
    BuildTree();
    return true;
}

void CVirtualDriver::BuildTree()
{
    delete m_pRoot;
    auto* root = new CVirtualDirectory;
    root->m_pDriver = this;
    root->m_strName = m_szDisplayName;
    root->m_nStatus = FILE_STATUS_EXIST;
    m_pRoot = root;

    const int64_t now = static_cast<int64_t>(std::time(nullptr));
    auto* lost = new CVirtualDirectory;
    lost->m_pDriver = this;
    lost->m_pParent = root;
    lost->m_strName = "LostFiles";
    lost->m_tCreated = lost->m_tModified = lost->m_tAccessed = now;
    lost->m_dwAttributes = 0;
    lost->m_nStatus = FILE_STATUS_EXIST;
    root->AppendChild(lost);
    m_pLostFiles = lost;
}

bool CVirtualDriver::ReadUnit(uint32_t unit, uint32_t, uint8_t* buffer)
{
    // One sector per unit: unit and sector are the same number here.
    return ReadSectors(static_cast<uint64_t>(unit) * m_nSectorsPerUnit, buffer, m_nBytesPerSector,
                       m_nSectorsPerUnit);
}

const uint8_t* CVirtualDriver::ViewUnit(uint32_t unit)
{
    return ViewSectors(static_cast<uint64_t>(unit) * m_nSectorsPerUnit, m_nBytesPerSector, m_nSectorsPerUnit);
}

bool CVirtualDriver::CarveAtUnit(uint32_t unit, CClaimedUnits* claimed, IWindowSink* sink)
{
    return CarveFoundFile(&CVirtualFile::m_nStartUnit, unit, true, claimed, sink);
}

bool CVirtualFile::ReadContent(CFile& out, IWindowSink* sink, bool*)
{
    CLogicalDriver* drv = m_pDriver;
    if (!BeginContentRead(sink))
        return false;

    uint64_t unit = m_nStartUnit;
    uint64_t copied = 0;
    for (;;) {
        if (sink && StopRequested())
            return false;
        // The second unit buffer is shared by every content read of this driver (a preview
        // may read while a save runs). The lock covers one sector's read and write and is
        // let go before the page is told: the page's thread may itself be waiting for it.
        bool read = false;
        {
            std::unique_lock<std::recursive_mutex> lock;
            if (drv)
                lock = std::unique_lock<std::recursive_mutex>(drv->m_contentLock);
            const uint32_t unitBytes = drv ? drv->m_nUnitBytes : 0;
            if (unitBytes > 0 && drv->m_pUnitBuffer2.size() >= unitBytes)
                read = drv->ReadSectors(unit * drv->m_nSectorsPerUnit, drv->m_pUnitBuffer2.data(),
                                        drv->m_nBytesPerSector, drv->m_nSectorsPerUnit);
            ++unit;
            if (read && !(sink && StopRequested())) {
                const uint64_t left = m_nSize - copied;
                const size_t n = static_cast<size_t>(left < unitBytes ? left : unitBytes);
                out.Write(drv->m_pUnitBuffer2.data(), n);
                copied += n;
            }
        }
        if (sink && StopRequested())
            return false;
        if (!read)
            break;
        SendIfWindow(sink, WM_SAVE_FILE_PROGRESS, 1, static_cast<intptr_t>(copied));
        if (copied >= m_nSize)
            break;
    }
    SendIfWindow(sink, WM_SAVE_COUNT_PROGRESS, 0, 0);
    return true;
}

uint64_t CVirtualFile::GetContentOffset() const
{
    if (!m_pDriver)
        return 0;
    return m_pDriver->DeviceOffset(m_nStartUnit * m_pDriver->m_nSectorsPerUnit,
                                   m_pDriver->m_nBytesPerSector);
}
