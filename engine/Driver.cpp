#include "engine/Driver.h"

#include <charconv>
#include <cstdio>
#include <ctime>
#include <new>

#include "engine/DirEntry.h"
#include "engine/WindowSink.h"
#include "platform/PathText.h"
#include "platform/ReadAheadDevice.h"
#include "platform/StopEvent.h"

namespace {

constexpr uint64_t INITIAL_FOUND_BUFFER_BYTES = 8 * 1024 * 1024;
constexpr uint64_t ONE_MIB = 1024 * 1024;
constexpr uint64_t ONE_GIB = 1024 * 1024 * 1024;

// Progress goes out every 32 units and for the last two units of the range.
bool IsProgressUnit(uint64_t unit, uint32_t lastUnit)
{
    return unit % 32 == 0 || unit + 1 >= lastUnit;
}

} // namespace

// ---------------------------------------------------------------------------------------
// Claimed-unit bitmap

bool CClaimedUnits::Allocate(uint32_t lastUnit)
{
    size_t bytes = static_cast<size_t>((static_cast<uint64_t>(lastUnit) + 1) / 8 + 1);
    try {
        m_bits.assign(bytes, 0);
    } catch (const std::bad_alloc&) {
        m_bits.clear();
        m_bits.shrink_to_fit();
        return false;
    }
    return true;
}

void CClaimedUnits::Set(uint32_t unit)
{
    size_t byte = unit / 8;
    if (byte < m_bits.size())
        m_bits[byte] |= static_cast<uint8_t>(1u << (unit % 8));
}

bool CClaimedUnits::Test(uint32_t unit) const
{
    size_t byte = unit / 8;
    return byte < m_bits.size() && (m_bits[byte] & (1u << (unit % 8))) != 0;
}

// ---------------------------------------------------------------------------------------
// CDriver

CDriver::CDriver()
{
    m_pFoundBuffer.reset(new (std::nothrow) uint8_t[INITIAL_FOUND_BUFFER_BYTES]);
    m_nFoundBufferSize = m_pFoundBuffer ? INITIAL_FOUND_BUFFER_BYTES : 0;
}

CDriver::~CDriver() = default;

uint64_t CDriver::UnitToSector(uint32_t)
{
    return 0;
}

bool CDriver::CarveAtUnit(uint32_t, CClaimedUnits*, IWindowSink*)
{
    return false;
}

bool CDriver::CheckVolume()
{
    if (!m_hDevice)
        return false;
    m_nBytesPerSector = m_hDevice->SectorSize();
    return m_nBytesPerSector != 0;
}

void CDriver::BuildTree()
{
}

bool CDriver::ReadSectors(uint64_t firstSector, void* buffer, uint32_t bytesPerSector, uint32_t count)
{
    if (!buffer || !m_hDevice)
        return false;
    uint64_t bytes = static_cast<uint64_t>(bytesPerSector) * count;
    return m_hDevice->ReadAt(DeviceOffset(firstSector, bytesPerSector), buffer, static_cast<size_t>(bytes));
}

const uint8_t* CDriver::ViewSectors(uint64_t firstSector, uint32_t bytesPerSector, uint32_t count)
{
    if (!m_hDevice)
        return nullptr;
    const uint64_t bytes = static_cast<uint64_t>(bytesPerSector) * count;
    return m_hDevice->View(DeviceOffset(firstSector, bytesPerSector), static_cast<size_t>(bytes));
}

uint64_t CDriver::DeviceOffset(uint64_t firstSector, uint32_t bytesPerSector) const
{
    // A partition attached to a whole-disk device starts m_nSectorOffset sectors in.
    if (m_bRawDevice)
        firstSector += m_nSectorOffset;
    return firstSector * bytesPerSector;
}

bool CDriver::EnsureFoundBuffer(uint64_t bytes)
{
    if (bytes <= m_nFoundBufferSize)
        return true;
    m_pFoundBuffer.reset();
    m_nFoundBufferSize = 0;
    m_pFoundBuffer.reset(new (std::nothrow) uint8_t[bytes]);
    if (!m_pFoundBuffer)
        return false;
    m_nFoundBufferSize = bytes;
    return true;
}

std::string CDriver::GetCapacityText() const
{
    uint64_t capacity = static_cast<uint64_t>(m_nUnitCount) * m_nUnitBytes;
    char text[64];
    if (capacity <= ONE_GIB) {
        std::snprintf(text, sizeof text, "%d MB", static_cast<int>(capacity / ONE_MIB));
        return text;
    }
    // "%.1f GB", always with a decimal point: printf would take the point from the
    // process locale, which a desktop program inherits from the user's settings ("15,6").
    // to_chars rounds exactly as printf does in the C locale.
    const auto written = std::to_chars(text, text + sizeof text,
                                       static_cast<double>(capacity) / static_cast<double>(ONE_GIB),
                                       std::chars_format::fixed, 1);
    return std::string(text, written.ptr) + " GB";
}

std::string CDriver::GetFileSystemName() const
{
    switch (m_nFsKind) {
    case FS_FAT12: return "FAT12";
    case FS_FAT16: return "FAT16";
    case FS_FAT32: return "FAT32";
    case FS_NTFS: return "NTFS";
    case FS_VIRTUAL: return "VIRTUAL FS";
    default: return "UNKNOWN FS";
    }
}

bool CDriver::DeviceLost() const
{
    return m_hDevice && !m_hDevice->Present();
}

std::string CDriver::RootFolderText() const
{
    return WithFinalSeparator(!m_strMountPoint.empty()  ? m_strMountPoint
                              : !m_strDevicePath.empty() ? m_strDevicePath
                                                         : m_szDisplayName);
}

// ---------------------------------------------------------------------------------------
// CLogicalDriver

CLogicalDriver::~CLogicalDriver()
{
    delete m_pRoot;
    m_pRoot = nullptr;
    m_pLostFiles = nullptr;
}

bool CLogicalDriver::Open(uint8_t drive, uint32_t driveType, const std::string& displayName, bool raw)
{
    m_cDrive = drive;
    m_nDriveType = driveType;
    m_szDisplayName = displayName;
    m_bRawDevice = raw;
    if (!raw) {
        // A volume opens its own device, read-only, through the read-ahead layer.
        m_hDevice = OpenDeviceForScan(m_strDevicePath);
        if (!m_hDevice)
            return false;
    }
    return true;
}

bool CLogicalDriver::AttachPartition(DevicePtr, const uint8_t*, uint32_t)
{
    return false;
}

bool CLogicalDriver::ReadUnit(uint32_t unit, uint32_t, uint8_t* buffer)
{
    return ReadSectors(UnitToSector(unit), buffer, m_nBytesPerSector, m_nSectorsPerUnit);
}

const uint8_t* CLogicalDriver::ViewUnit(uint32_t unit)
{
    return ViewSectors(UnitToSector(unit), m_nBytesPerSector, m_nSectorsPerUnit);
}

bool CLogicalDriver::LoadUnitData(uint32_t unit)
{
    m_pUnitData = ViewUnit(unit);
    if (m_pUnitData)
        return true;
    if (m_pUnitBuffer.size() < m_nUnitBytes || !ReadUnit(unit, 0, m_pUnitBuffer.data()))
        return false;
    m_pUnitData = m_pUnitBuffer.data();
    return true;
}

bool CLogicalDriver::ReadUnitToBuffer(uint32_t unit)
{
    if (unit < m_nFirstUnit || unit > m_nLastUnit)
        return false;
    if (m_pUnitBuffer.size() < m_nUnitBytes)
        return false;
    return ReadUnit(unit, 0, m_pUnitBuffer.data());
}

bool CLogicalDriver::SweepUnits(IWindowSink* sink, uint32_t& foundCount)
{
    foundCount = 0;
    const uint32_t first = m_nFirstUnit;
    const uint32_t last = m_nLastUnit;

    SendIfWindow(sink, WM_SCAN_PROGRESS, 0, 0);
    // A rescan reads the medium afresh, not blocks read ahead during an earlier scan.
    if (auto* readAhead = dynamic_cast<CReadAheadDevice*>(m_hDevice.get()))
        readAhead->Invalidate();
    CClaimedUnits claimed;
    if (!claimed.Allocate(last))
        return false;
    SendIfWindow(sink, WM_SCAN_PROGRESS, 1, 0);

    // 64-bit counter: a range that ends at unit 0xFFFFFFFF must not wrap around.
    for (uint64_t u = first; u <= last; ++u) {
        const uint32_t unit = static_cast<uint32_t>(u);
        if (sink && StopRequested())
            return false;
        if (!claimed.Test(unit)) {
            claimed.Set(unit);
            if (CarveAtUnit(unit, &claimed, sink))
                ++foundCount;
        }
        if (sink && StopRequested())
            return false;
        if (IsProgressUnit(u, last)) {
            // A card pulled out fails every read from here on: end with the finds so far.
            if (DeviceLost())
                return false;
            SendIfWindow(sink, WM_SCAN_PROGRESS, 2, static_cast<intptr_t>(unit));
        }
    }
    return true;
}

bool CLogicalDriver::CarveWith(std::unique_ptr<CFSFile> file, uint32_t unit, uint32_t size, const std::string& type,
                               bool roundSizeOnDisk, CClaimedUnits* claimed, IWindowSink* sink)
{
    if (!claimed || !file || !m_pLostFiles || m_nUnitBytes == 0)
        return false;

    char name[64];
    std::snprintf(name, sizeof name, "IMAGE_%d.%s", static_cast<int>(m_pLostFiles->ChildCount() + 1), type.c_str());

    const int64_t now = static_cast<int64_t>(std::time(nullptr));
    const uint64_t units = (static_cast<uint64_t>(size) + m_nUnitBytes - 1) / m_nUnitBytes;
    CFSFile* entry = file.get();
    entry->m_pDriver = this;
    entry->m_pParent = m_pLostFiles;
    entry->m_strName = name;
    entry->m_strType = type;
    entry->m_tCreated = entry->m_tModified = entry->m_tAccessed = now;
    entry->m_dwAttributes = 0;
    entry->m_nStatus = FILE_STATUS_EXCELLENT;
    entry->m_nSize = size;
    entry->m_nSizeOnDisk = roundSizeOnDisk ? units * m_nUnitBytes : size;
    m_pLostFiles->AppendChild(file.release());

    bool result = true;
    if (EnsureFoundBuffer(size) && sink && sink->IsWindow())
        result = sink->OnFoundFile(entry, m_pFoundBuffer.get());

    // Claim the units the find covers, never the last unit of the range: the sweep
    // handles that one like any other.
    uint32_t k = units == 0 ? 1 : static_cast<uint32_t>(units);
    if (unit >= m_nFirstUnit && unit < m_nLastUnit) {
        uint32_t u = unit;
        do {
            claimed->Set(u);
            ++u;
            --k;
        } while (k != 0 && u < m_nLastUnit);
    }
    return result;
}
