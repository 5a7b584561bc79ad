/*
 * Maps allocation units to byte offsets on a device, reads them, and sweeps a range of them for
 * files, which become entries in a tree. Device reads start from a byte offset, where UINT64_MAX
 * marks a unit with no place on the device and makes the read fail. The layout must be set before
 * the range is fitted, the unit buffer sized or the tree built, and the sweep adds nothing without
 * a recogniser and a lost-files folder. During a sweep the claimed-unit bitmap links the steps: a
 * find claims the units it covers, and the loop passes over them.
 */
#include "engine/Driver.h"

#include <algorithm>
#include <charconv>
#include <cstdio>
#include <ctime>
#include <new>

#include "engine/DirEntry.h"
#include "engine/ScanObserver.h"
#include "platform/PathText.h"
#include "platform/ReadAheadDevice.h"
#include "platform/SectorSalvage.h"
#include "platform/StopEvent.h"
#include "platform/UnreadableAreas.h"

namespace {

constexpr uint64_t INITIAL_FOUND_BUFFER_BYTES = 8 * 1024 * 1024;
constexpr uint64_t ONE_MIB = 1024 * 1024;
constexpr uint64_t ONE_GIB = 1024 * 1024 * 1024;

// Progress goes out every 32 units and for the last two units of the range.
bool IsProgressUnit(uint64_t unit, uint32_t lastUnit)
{
    // Counted from unit 0, not from the start of the range: a range of 2 to 100 reports at 32, 64,
    // 96, 99 and 100.
    return unit % 32 == 0 || unit + 1 >= lastUnit;
}

} // namespace

// ---------------------------------------------------------------------------------------
// CDriver

CDriver::CDriver()
{
    // A failed allocation is tolerated: with the size at 0, EnsureFoundBuffer tries again when a
    // find needs room.
    m_pFoundBuffer.reset(new (std::nothrow) uint8_t[INITIAL_FOUND_BUFFER_BYTES]);
    m_nFoundBufferSize = m_pFoundBuffer ? INITIAL_FOUND_BUFFER_BYTES : 0;
}

CDriver::~CDriver() = default;

bool CDriver::CheckVolume()
{
    if (!m_hDevice)
        return false;
    // Replaces any sector size set earlier; 0 counts as failure because offsets are divided by it.
    m_nBytesPerSector = m_hDevice->SectorSize();
    return m_nBytesPerSector != 0;
}

void CDriver::BuildTree()
{
}

bool CDriver::ReadDeviceBytes(uint64_t offset, void* buffer, size_t bytes)
{
    // UINT64_MAX is what UnitByteOffset gives for a unit below sector 0, so such a unit fails here
    // without reaching the device.
    if (!buffer || !m_hDevice || offset == UINT64_MAX)
        return false;
    return m_hDevice->ReadAt(offset, buffer, bytes);
}

bool CDriver::ReadScatteredBytes(uint64_t offset, void* buffer, size_t bytes)
{
    if (!buffer || !m_hDevice || offset == UINT64_MAX)
        return false;
    if (auto* readAhead = dynamic_cast<CReadAheadDevice*>(m_hDevice.get()))
        return readAhead->Inner()->ReadAt(offset, buffer, bytes);
    return m_hDevice->ReadAt(offset, buffer, bytes);
}

const uint8_t* CDriver::ViewDeviceBytes(uint64_t offset, size_t bytes)
{
    if (!m_hDevice || offset == UINT64_MAX)
        return nullptr;
    return m_hDevice->View(offset, bytes);
}

bool CDriver::ReadDeviceBytesSalvaging(uint64_t offset, void* buffer, size_t bytes, uint64_t& unreadable)
{
    unreadable = 0;
    if (!buffer || !m_hDevice || offset == UINT64_MAX)
        return false;
    if (m_hDevice->Unreadable())
        return m_hDevice->ReadSalvaging(offset, buffer, bytes, unreadable);
    // A device that keeps no map of its unreadable areas: the driver keeps one for it.
    const uint64_t size = m_hDevice->Size();
    // Compared by subtraction because offset + bytes could wrap around. With a size of 1000 and an
    // offset of 900, 100 bytes pass and 101 fail.
    if (offset > size || bytes > size - offset)
        return false;
    const SalvageResult result =
        SalvageRead(*m_hDevice, m_ownUnreadable, offset, static_cast<uint8_t*>(buffer), bytes);
    unreadable = result.unreadable;
    // Unreadable sectors alone are still a success; the caller has to look at the count to learn
    // of them.
    return !result.deviceGone;
}

const CUnreadableAreas* CDriver::UnreadableAreas() const
{
    if (!m_hDevice)
        return nullptr;
    // The same choice as in ReadDeviceBytesSalvaging, so the map returned is the one that the
    // salvaging reads go by.
    const CUnreadableAreas* kept = m_hDevice->Unreadable();
    return kept ? kept : &m_ownUnreadable;
}

uint64_t CDriver::KnownUnreadableBytes(uint64_t offset, uint64_t bytes) const
{
    const CUnreadableAreas* areas = UnreadableAreas();
    // The last test keeps the end of the range, offset + bytes, from wrapping around below its
    // start.
    if (!areas || offset == UINT64_MAX || bytes > UINT64_MAX - offset)
        return 0;
    return areas->CountIn(offset, offset + bytes);
}

bool CDriver::ReadSectors(uint64_t firstSector, void* buffer, uint32_t bytesPerSector, uint32_t count)
{
    // Widened before multiplying: 8,388,608 sectors of 512 bytes make 4 GiB, which 32 bits cannot
    // hold.
    const uint64_t bytes = static_cast<uint64_t>(bytesPerSector) * count;
    return ReadDeviceBytes(DeviceOffset(firstSector, bytesPerSector), buffer, static_cast<size_t>(bytes));
}

uint64_t CDriver::DeviceOffset(uint64_t firstSector, uint32_t bytesPerSector) const
{
    // A partition attached to a whole-disk device starts m_nSectorOffset sectors in.
    if (m_bRawDevice)
        firstSector += m_nSectorOffset;
    // With a partition offset of 2048, sector 10 of 512 bytes lies at 2058 x 512 = 1,053,696.
    return firstSector * bytesPerSector;
}

bool CDriver::EnsureFoundBuffer(uint64_t bytes)
{
    if (bytes <= m_nFoundBufferSize)
        return true;
    // The old buffer goes first, so that both never take memory at once. Its content is not
    // carried over, pointers into it become invalid, and a failed allocation leaves no buffer and
    // a size of 0.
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
    // Exactly 1 GiB still takes this branch and reads "1024 MB"; the division drops any part of a
    // megabyte.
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
    // to_chars writes no terminating zero, so the end of the text comes from written.ptr.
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
    case FS_EXFAT: return "exFAT";
    default: return "UNKNOWN FS";
    }
}

bool CDriver::DeviceLost() const
{
    // A driver that has no device yet does not count as having lost it.
    return m_hDevice && !m_hDevice->Present();
}

bool CDriver::DeviceStoppedAnswering() const
{
    // Only the read-ahead layer keeps track of this, so a driver on any other device, or on none,
    // answers false. The Present test leaves a removed device to DeviceLost.
    const auto* readAhead = dynamic_cast<const CReadAheadDevice*>(m_hDevice.get());
    return readAhead && readAhead->StoppedAnswering() && readAhead->Inner()->Present();
}

std::string CDriver::RootFolderText() const
{
    // The display name is the last resort, when neither path is set.
    return WithFinalSeparator(!m_strMountPoint.empty()  ? m_strMountPoint
                              : !m_strDevicePath.empty() ? m_strDevicePath
                                                         : m_strDisplayName);
}

// ---------------------------------------------------------------------------------------
// CLogicalDriver

CLogicalDriver::~CLogicalDriver()
{
    // The lost-files folder belongs to the root and goes with it, so it must not be deleted
    // separately. The device, a base class member, still exists at this point.
    delete m_pRoot;
    m_pRoot = nullptr;
    m_pLostFiles = nullptr;
}

bool CLogicalDriver::Open(uint32_t driveType, const std::string& displayName, bool raw)
{
    m_nDriveType = driveType;
    m_strDisplayName = displayName;
    m_bRawDevice = raw;
    // For a raw driver nothing is opened here: success says nothing about a device, and reads fail
    // until m_hDevice is set.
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

uint64_t CLogicalDriver::UnitToSector(uint32_t unit) const
{
    // Signed, because the base may be negative. With base -5 and 8 sectors per unit, unit 0 would
    // begin at -5 and gets the marker, while unit 1 begins at sector 3.
    const int64_t sector = m_nUnitBaseSector + static_cast<int64_t>(unit) * m_nSectorsPerUnit;
    return sector < 0 ? UINT64_MAX : static_cast<uint64_t>(sector);
}

uint64_t CLogicalDriver::UnitByteOffset(uint32_t unit) const
{
    const uint64_t sector = UnitToSector(unit);
    // The marker is passed on untouched; multiplied in DeviceOffset it would wrap into an offset
    // that looks valid.
    return sector == UINT64_MAX ? UINT64_MAX : DeviceOffset(sector, m_nBytesPerSector);
}

bool CLogicalDriver::UnitAtByteOffset(uint64_t offset, uint32_t& unit) const
{
    if (m_nBytesPerSector == 0 || m_nSectorsPerUnit == 0)
        return false;
    int64_t sector = static_cast<int64_t>(offset / m_nBytesPerSector);
    if (m_bRawDevice)
        sector -= m_nSectorOffset;
    const int64_t fromBase = sector - m_nUnitBaseSector;
    // The sign is tested before dividing, since -3 / 8 gives 0 and would pass for unit 0. With
    // base 100 and 8 sectors per unit, sector 120 lies in unit 2. The result is not checked
    // against m_nHighestUnit.
    if (fromBase < 0 || fromBase / m_nSectorsPerUnit > UINT32_MAX)
        return false;
    unit = static_cast<uint32_t>(fromBase / m_nSectorsPerUnit);
    return true;
}

ByteExtent CLogicalDriver::UnitRunExtent(uint32_t unit, uint64_t size) const
{
    ByteExtent extent;
    extent.offset = UnitByteOffset(unit);
    if (extent.offset == UINT64_MAX || unit > m_nHighestUnit)
        return extent;   // empty: the content begins outside the volume
    // If the highest unit is 10, content from unit 8 has room for three units: at 4096 bytes each,
    // a size of 20,000 is cut to 12,288.
    const uint64_t room = (static_cast<uint64_t>(m_nHighestUnit) - unit + 1) * m_nUnitBytes;
    extent.length = std::min(size, room);
    return extent;
}

bool CLogicalDriver::ReadUnit(uint32_t unit, uint8_t* buffer)
{
    return ReadDeviceBytes(UnitByteOffset(unit), buffer, m_nUnitBytes);
}

const uint8_t* CLogicalDriver::ViewUnit(uint32_t unit)
{
    return ViewDeviceBytes(UnitByteOffset(unit), m_nUnitBytes);
}

const uint8_t* CLogicalDriver::LoadUnit(uint32_t unit, uint8_t* buffer, uint64_t& unreadable)
{
    unreadable = 0;
    // Callers must use the returned pointer, not their buffer, which stays unfilled when the
    // device shows the unit in place.
    if (const uint8_t* inPlace = ViewUnit(unit))
        return inPlace;
    if (!ReadDeviceBytesSalvaging(UnitByteOffset(unit), buffer, m_nUnitBytes, unreadable))
        return nullptr;
    return buffer;
}

bool CLogicalDriver::ReadUnitToBuffer(uint32_t unit)
{
    // Unlike ReadUnit, this keeps to the sweep range.
    if (unit < m_nFirstUnit || unit > m_nLastUnit)
        return false;
    // The buffer is empty until FinishOpen sizes it.
    if (m_unitBuffer.size() < m_nUnitBytes)
        return false;
    return ReadUnit(unit, m_unitBuffer.data());
}

bool CLogicalDriver::SweepUnits(IScanObserver* observer, uint32_t& foundCount)
{
    // Starts out empty, so the overload below allocates it and no unit is passed over as claimed
    // beforehand.
    CClaimedUnits claimed;
    return SweepUnits(observer, foundCount, claimed);
}

bool CLogicalDriver::SweepUnits(IScanObserver* observer, uint32_t& foundCount, CClaimedUnits& claimed)
{
    foundCount = 0;
    const uint32_t first = m_nFirstUnit;
    const uint32_t last = m_nLastUnit;
    // Needs 64 bits: the range 0 to 0xFFFFFFFF has one unit more than 32 bits can count. A
    // reversed range gives 0, and the loop then does not run.
    const uint64_t total = first <= last ? uint64_t{last} - first + 1 : 0;
    m_sweepCounters.unitsTotal.store(total, std::memory_order_relaxed);
    m_sweepCounters.unitsDone.store(0, std::memory_order_relaxed);
    m_sweepCounters.finds.store(0, std::memory_order_relaxed);

    if (observer)
        observer->OnProgress(ScanPhase::Preparing, 0, total);
    // A rescan reads the medium afresh, not blocks read ahead during an earlier scan.
    if (auto* readAhead = dynamic_cast<CReadAheadDevice*>(m_hDevice.get()))
        readAhead->Invalidate();
    // A bitmap filled by an earlier pass is kept as it is, so the units claimed there are not
    // carved again.
    if (claimed.Empty() && !claimed.Allocate(last))
        return false;
    if (observer)
        observer->OnProgress(ScanPhase::Started, 0, total);

    // 64-bit counter: a range that ends at unit 0xFFFFFFFF must not wrap around.
    for (uint64_t u = first; u <= last; ++u) {
        const uint32_t unit = static_cast<uint32_t>(u);
        if (observer && StopRequested())
            return false;
        if (!claimed.Test(unit)) {
            // Claimed whether or not a file is recognised here.
            claimed.Set(unit);
            if (CarveAtUnit(unit, &claimed, observer)) {
                ++foundCount;
                m_sweepCounters.finds.store(foundCount, std::memory_order_relaxed);
            }
        }
        // Asked again because a stop may come while the unit is being carved or its find is with
        // the observer.
        if (observer && StopRequested())
            return false;
        if (IsProgressUnit(u, last)) {
            // A card pulled out fails every read from here on: end with the finds so far.
            if (DeviceLost())
                return false;
            // The last unit is always a progress unit, so a completed sweep ends with done equal
            // to total.
            const uint64_t done = u - first + 1;
            m_sweepCounters.unitsDone.store(done, std::memory_order_relaxed);
            if (observer)
                observer->OnProgress(ScanPhase::Sweeping, done, total);
        }
    }
    CountUnreadableBytesOfFinds(observer);
    return true;
}

void CLogicalDriver::CountUnreadableBytesOfFinds(IScanObserver* observer)
{
    // A sound medium needs no second look; on a failing one, a find whose content has
    // not been read whole may hide unreadable sectors that its walk skipped over.
    // Files known by name and carved finds alike.
    const CUnreadableAreas* areas = UnreadableAreas();
    if (areas && areas->Count() == 0)
        return;
    // Collecting from the root covers the lost-files folder too, which is one of its children.
    std::vector<CFSFile*> finds;
    if (m_pRoot)
        m_pRoot->CollectFiles(finds);
    else if (m_pLostFiles)
        m_pLostFiles->CollectFiles(finds);
    for (CFSFile* find : finds) {
        if ((observer && StopRequested()) || DeviceLost())
            return;
        if (!find->UnreadableBytesCounted())
            find->CountUnreadableBytes();
    }
}

bool CLogicalDriver::CarveAtUnit(uint32_t unit, CClaimedUnits* claimed, IScanObserver* observer)
{
    if (!claimed || !m_pRecogniser)
        return false;
    FileTypeCode type = FT_NONE;
    uint32_t size = 0;
    // From here on, false can also mean that the observer rejected a find, which AddFind has
    // nevertheless put in the tree.
    if (!m_pRecogniser->RecogniseAtUnit(unit, type, size))
        return false;
    return AddFind(unit, size, type, claimed, observer);
}

bool CLogicalDriver::AddFind(uint32_t unit, uint32_t size, FileTypeCode type, CClaimedUnits* claimed,
                             IScanObserver* observer)
{
    if (!claimed || !m_pLostFiles || m_nUnitBytes == 0)
        return false;
    std::unique_ptr<CFSFile> file = NewFile();
    if (!file)
        return false;

    char name[64];
    // Numbered before the entry joins the folder: with four children there, the next find is
    // IMAGE_5.
    std::snprintf(name, sizeof name, "IMAGE_%d.%s", static_cast<int>(m_pLostFiles->ChildCount() + 1),
                  ExtensionText(type).c_str());

    // Carving yields no dates, so the time of the find stands in for all three.
    const int64_t now = static_cast<int64_t>(std::time(nullptr));
    CFSFile* entry = file.get();
    entry->m_pDriver = this;
    entry->m_pParent = m_pLostFiles;
    entry->m_strName = name;
    entry->m_nTypeCode = type;
    entry->m_tCreated = entry->m_tModified = entry->m_tAccessed = now;
    entry->m_dwAttributes = 0;
    entry->m_nStatus = FILE_STATUS_EXCELLENT;
    entry->m_nSize = size;
    entry->m_nSizeOnDisk = SizeOnDisk(size);
    // The extent may be shorter than m_nSize when the volume ends before the content does.
    entry->m_extents = {UnitRunExtent(unit, size)};
    // The folder takes ownership here; `entry` stays usable because the object itself does not
    // move.
    m_pLostFiles->AppendChild(file.release());

    // What is known of its unreadable bytes so far (from the walk); reading the content
    // tells exactly.
    entry->NoteKnownUnreadableBytes();
    const bool result = OfferFind(*entry, observer);

    // Claim the units the find covers, never the last unit of the range: the sweep
    // handles that one like any other.
    if (unit >= m_nFirstUnit && unit < m_nLastUnit) {
        // Rounded up, and at least one unit even for size 0. With 4096-byte units, 10,000 bytes
        // take 3; found at unit 98 of a range ending at 100, only 98 and 99 are claimed. A
        // rejected find claims its units as well.
        const uint64_t units = std::max<uint64_t>((uint64_t{size} + m_nUnitBytes - 1) / m_nUnitBytes, 1);
        claimed->SetRange(unit, std::min<uint64_t>(units, uint64_t{m_nLastUnit} - unit));
    }
    return result;
}

bool CLogicalDriver::OfferFind(CFSFile& entry, IScanObserver* observer)
{
    if (!EnsureFoundBuffer(entry.m_nSize) || !observer)
        return true;
    // One buffer serves all finds: the next one may overwrite or free it, so an observer must not
    // keep pointers into it after OnFound returns.
    CFindBytes bytes(entry, m_pFoundBuffer.get(), static_cast<size_t>(m_nFoundBufferSize));
    return observer->OnFound(entry, bytes) == FindVerdict::Accepted;
}

void CLogicalDriver::SetLayout(const UnitLayout& layout)
{
    m_nFsKind = layout.fsKind;
    m_nBytesPerSector = layout.bytesPerSector;
    m_nSectorsPerUnit = layout.sectorsPerUnit;
    m_nUnitBytes = layout.bytesPerSector * layout.sectorsPerUnit;
    m_nUnitBaseSector = layout.unitBaseSector;
    m_nUnitCount = layout.unitCount;
    m_nFirstUnit = layout.firstUnit;
    m_nLastUnit = layout.lastUnit;
    m_nHighestUnit = layout.highestUnit;
    // Must follow the assignment of m_nUnitBytes, which stands in for a chunk size of 0.
    m_nContentChunkBytes = layout.contentChunkBytes ? layout.contentChunkBytes : m_nUnitBytes;
}

bool CLogicalDriver::FitRangeToDevice()
{
    if (!m_hDevice || m_nBytesPerSector == 0 || m_nSectorsPerUnit == 0)
        return false;
    const int64_t spc = m_nSectorsPerUnit;
    // The cap leaves headroom for the signed subtractions that follow.
    int64_t deviceSectors = int64_t(std::min<uint64_t>(m_hDevice->Size() / m_nBytesPerSector, INT64_MAX / 2));
    if (m_bRawDevice)
        deviceSectors -= m_nSectorOffset;
    // Only an odd FAT12/16 layout, with fewer than two clusters' worth of sectors before
    // its data area, has units that would begin below sector 0.
    const int64_t lowest = m_nUnitBaseSector >= 0 ? 0 : (-m_nUnitBaseSector + spc - 1) / spc;
    // The first sector of the highest unit that still ends on the device, counted from
    // the base, divided (rounding down) into units.
    const int64_t room = deviceSectors - m_nUnitBaseSector - spc;
    // With 1000 sectors, base 100 and 8 sectors per unit, room is 892 and the last fitting unit is
    // 111, at sectors 988 to 995. Plain division would round a room of -3 to 0 and admit unit 0,
    // which does not fit; this gives -1.
    const int64_t fitting = room >= 0 ? room / spc : -((-room + spc - 1) / spc);
    const int64_t first = std::max<int64_t>(m_nFirstUnit, lowest);
    const int64_t last = std::min<int64_t>(m_nLastUnit, fitting);
    // On failure the range keeps its old values.
    if (last < first)
        return false;
    // Only the sweep range shrinks; m_nHighestUnit, which limits the extent of a find, stays as
    // the layout gave it.
    m_nFirstUnit = uint32_t(first);
    m_nLastUnit = uint32_t(last);
    return true;
}

bool CLogicalDriver::FinishOpen()
{
    try {
        // Needs the unit size from SetLayout.
        m_unitBuffer.assign(m_nUnitBytes, 0);
    } catch (const std::bad_alloc&) {
        return false;
    }
    // A driver whose NewDirectory gives null still opens, but without a tree.
    BuildTree();
    return true;
}

std::unique_ptr<CDirectory> CLogicalDriver::NewDirectory() const
{
    return nullptr;
}

std::unique_ptr<CFSFile> CLogicalDriver::NewFile() const
{
    // With no entry to fill, AddFind gives up, so a driver that is to list finds has to override
    // this.
    return nullptr;
}

uint64_t CLogicalDriver::SizeOnDisk(uint64_t size) const
{
    if (m_nUnitBytes == 0)
        return size;
    // Rounds up to whole units: with 4096-byte units, 10,000 becomes 12,288, and 0 stays 0.
    return (size + m_nUnitBytes - 1) / m_nUnitBytes * m_nUnitBytes;
}

void CLogicalDriver::BuildTree()
{
    // Every entry of the old tree dies here, so pointers to them must not be used afterwards. Both
    // members are cleared before the early return below, which would otherwise leave them
    // dangling.
    delete m_pRoot;
    m_pRoot = nullptr;
    m_pLostFiles = nullptr;
    std::unique_ptr<CDirectory> root = NewDirectory();
    if (!root)
        return;
    root->m_pDriver = this;
    root->m_strName = m_strDisplayName;
    root->m_nStatus = FILE_STATUS_EXIST;

    const int64_t now = static_cast<int64_t>(std::time(nullptr));
    for (const std::string& name : SyntheticFolderNames()) {
        std::unique_ptr<CDirectory> folder = NewDirectory();
        folder->m_pDriver = this;
        folder->m_pParent = root.get();
        folder->m_strName = name;
        folder->m_tCreated = folder->m_tModified = folder->m_tAccessed = now;
        folder->m_dwAttributes = 0;
        folder->m_nStatus = FILE_STATUS_EXIST;
        root->AppendChild(folder.release());
    }
    // Handed over only once all folders are attached; until then the unique_ptr frees the partial
    // tree if something throws.
    m_pRoot = root.release();
    // Carved finds go into the first folder, so the order of SyntheticFolderNames matters. Without
    // any folder m_pLostFiles stays null and AddFind refuses every find.
    if (m_pRoot->ChildCount() > 0)
        m_pLostFiles = static_cast<CDirectory*>(m_pRoot->Child(0));
}
