#include "fat/FATDirectoryReader.h"

#include <algorithm>
#include <new>

#include "engine/Driver.h"
#include "fat/FATEntryNames.h"

namespace {

// Attribute bits an entry keeps: read-only, hidden, system, archive.
constexpr uint32_t kKeptAttributes = 0x01 | 0x02 | 0x04 | 0x20;
// Long names have at most 255 characters: 20 parts.
constexpr size_t kMaxLongNameParts = 20;
// Entries described at most, whatever a damaged volume seems to hold.
constexpr size_t kMaxEntries = 4u << 20;

void AppendCluster(std::vector<UnitRun>& runs, uint32_t cluster)
{
    if (!runs.empty() && uint64_t{runs.back().first} + runs.back().count == cluster)
        ++runs.back().count;
    else
        runs.push_back({cluster, 1});
}

// The long name that the long-name entries before a short entry give, or empty. A live
// set is checked by its sequence numbers and its checksum; a deleted set has lost its
// sequence numbers (their byte holds the deletion mark), so it is the run of deleted parts
// with one checksum, up to the part that ends the name, and the checksum gives back the
// short name's lost first byte.
std::string LongName(const std::vector<const uint8_t*>& parts, bool deleted, uint8_t* shortName)
{
    if (parts.empty())
        return {};
    std::vector<uint16_t> units;
    bool complete = false;
    if (!deleted) {
        const uint8_t checksum = ShortNameChecksum(shortName);
        for (size_t i = 0; i < parts.size() && i < kMaxLongNameParts; ++i) {
            const uint8_t* part = parts[parts.size() - 1 - i];   // part 1 lies next to the short entry
            if (part[13] != checksum || (part[0] & 0x1F) != i + 1)
                return {};
            bool terminated = false;
            AppendLongNameUnits(part, units, terminated);
            if (part[0] & 0x40) {
                complete = true;
                break;
            }
            if (terminated)
                return {};   // only the last part may end early
        }
    } else {
        const uint8_t checksum = parts.back()[13];
        for (size_t i = 0; i < parts.size() && i < kMaxLongNameParts; ++i) {
            const uint8_t* part = parts[parts.size() - 1 - i];
            if (part[0] != FAT_ENTRY_DELETED || part[13] != checksum)
                break;
            bool terminated = false;
            AppendLongNameUnits(part, units, terminated);
            complete = true;
            if (terminated)
                break;
        }
        if (complete)
            shortName[0] = FirstByteForChecksum(shortName, checksum);
    }
    if (!complete || units.empty())
        return {};
    return Utf16ToUtf8(units);
}

} // namespace

CFATDirectoryReader::CFATDirectoryReader(CLogicalDriver& driver, const FATBootSector& boot,
                                         const FATGeometry& geometry, const CFATTable& table)
    : m_driver(driver), m_boot(boot), m_geometry(geometry), m_table(table), m_nClusterBytes(boot.ClusterBytes())
{
}

bool CFATDirectoryReader::Read(KnownListing& listing)
{
    Folder root;
    root.firstCluster = m_geometry.fsKind == FS_FAT32 ? m_boot.rootCluster : 0;
    std::vector<Folder> pending{root};
    bool rootRead = false;
    std::vector<uint8_t> bytes;
    while (!pending.empty() && listing.entries.size() < kMaxEntries) {
        const Folder folder = std::move(pending.back());
        pending.pop_back();
        const bool isRoot = folder.depth == 0;
        if (!ReadFolderBytes(folder, bytes, listing)) {
            if (isRoot)
                return false;
            continue;
        }
        rootRead = rootRead || isRoot;
        ParseFolder(folder, bytes, listing, pending);
    }
    return rootRead;
}

bool CFATDirectoryReader::ReadFolderBytes(const Folder& folder, std::vector<uint8_t>& bytes, KnownListing& listing)
{
    bytes.clear();
    if (folder.firstCluster == 0)
        return folder.depth == 0 && ReadRootRegion(bytes);
    // A folder that points back to one already read (an ancestor, or itself) is not read again.
    if (!m_table.IsDataCluster(folder.firstCluster) || !m_visitedFolders.insert(folder.firstCluster).second)
        return false;
    if (folder.deleted) {
        ReadDeletedRun(folder.firstCluster, bytes);
    } else {
        std::vector<UnitRun> units;
        ReadLiveChain(folder.firstCluster, bytes, units);
        listing.explained.insert(listing.explained.end(), units.begin(), units.end());
    }
    return !bytes.empty();
}

bool CFATDirectoryReader::ReadRootRegion(std::vector<uint8_t>& bytes)
{
    const uint32_t bps = m_boot.bytesPerSector;
    const uint32_t sectors = m_geometry.rootDirSectors;
    try {
        bytes.assign(uint64_t{sectors} * bps, 0);
    } catch (const std::bad_alloc&) {
        return false;
    }
    bool anyRead = false;
    // Sector by sector: one unreadable sector loses its 16 entries, not the root.
    for (uint32_t s = 0; s < sectors; ++s) {
        const uint64_t offset = m_driver.DeviceOffset(uint64_t{m_geometry.rootSector} + s, bps);
        if (m_driver.ReadScatteredBytes(offset, bytes.data() + uint64_t{s} * bps, bps))
            anyRead = true;
    }
    return anyRead;
}

void CFATDirectoryReader::ReadLiveChain(uint32_t first, std::vector<uint8_t>& bytes, std::vector<UnitRun>& units)
{
    const uint64_t maxClusters = std::max<uint64_t>(MAX_FOLDER_BYTES / m_nClusterBytes, 1);
    uint32_t cluster = first;
    StartChain(first);
    for (uint64_t n = 0; n < maxClusters; ++n) {
        const size_t at = bytes.size();
        bytes.resize(at + m_nClusterBytes);
        if (!m_driver.ReadScatteredBytes(m_driver.UnitByteOffset(cluster), bytes.data() + at, m_nClusterBytes)) {
            bytes.resize(at);
            break;
        }
        AppendCluster(units, cluster);
        uint32_t next = 0;
        if (m_table.Follow(cluster, next) != CFATTable::Link::Next || !MarkInChain(next))
            break;
        cluster = next;
    }
}

void CFATDirectoryReader::ReadDeletedRun(uint32_t first, std::vector<uint8_t>& bytes)
{
    const uint64_t maxClusters = std::max<uint64_t>(MAX_FOLDER_BYTES / m_nClusterBytes, 1);
    for (uint64_t n = 0; n < maxClusters; ++n) {
        const uint64_t cluster = uint64_t{first} + n;
        if (cluster > m_table.HighestCluster() || !m_table.IsFree(uint32_t(cluster)))
            break;   // taken by another file since: not this folder's any more
        const size_t at = bytes.size();
        bytes.resize(at + m_nClusterBytes);
        uint8_t* data = bytes.data() + at;
        if (!m_driver.ReadScatteredBytes(m_driver.UnitByteOffset(uint32_t(cluster)), data, m_nClusterBytes)) {
            bytes.resize(at);
            break;
        }
        bool entries = true, ended = false;
        for (uint32_t e = 0; e < m_nClusterBytes && entries && !ended; e += FAT_ENTRY_BYTES) {
            entries = LooksLikeEntry(data + e);
            ended = data[e] == FAT_ENTRY_END;
        }
        if (!entries) {
            bytes.resize(at);
            break;
        }
        if (ended)
            break;
    }
}

void CFATDirectoryReader::ParseFolder(const Folder& folder, const std::vector<uint8_t>& bytes, KnownListing& listing,
                                      std::vector<Folder>& pending)
{
    std::vector<const uint8_t*> longParts;
    for (size_t at = 0; at + FAT_ENTRY_BYTES <= bytes.size() && listing.entries.size() < kMaxEntries;
         at += FAT_ENTRY_BYTES) {
        const uint8_t* raw = bytes.data() + at;
        if (raw[0] == FAT_ENTRY_END)
            break;
        if (raw[11] == FAT_ATTR_LONG_NAME) {
            longParts.push_back(raw);
            continue;
        }
        std::vector<const uint8_t*> parts;
        parts.swap(longParts);
        FATShortEntry entry = FATShortEntry::Parse(raw);
        if ((entry.attributes & FAT_ATTR_VOLUME) || (entry.name[0] == '.' && !entry.IsDeleted()))
            continue;   // the volume label, "." and ".."

        KnownEntry known;
        known.folders = folder.path;
        known.deleted = folder.deleted || entry.IsDeleted();
        std::string name = LongName(parts, entry.IsDeleted(), entry.name);
        if (name.empty()) {
            if (entry.IsDeleted())
                entry.name[0] = '_';   // the first character is lost
            name = ShortNameText(entry.name, entry.caseFlags);
        }
        known.name = name;
        known.isFolder = (entry.attributes & FAT_ATTR_DIRECTORY) != 0;
        known.created = FATTimeToUnix(entry.createdDate, entry.createdTime, entry.createdTenths);
        known.modified = FATTimeToUnix(entry.modifiedDate, entry.modifiedTime);
        known.accessed = FATTimeToUnix(entry.accessedDate, 0);
        known.attributes = entry.attributes & kKeptAttributes;
        const uint32_t first =
            (m_geometry.fsKind == FS_FAT32 ? entry.firstClusterHigh << 16 : 0) | entry.firstClusterLow;

        if (known.isFolder) {
            if (folder.depth + 1 < MAX_DEPTH && m_table.IsDataCluster(first)) {
                Folder child;
                child.path = folder.path;
                child.path.push_back(known.name);
                child.firstCluster = first;
                child.deleted = known.deleted;
                child.depth = folder.depth + 1;
                pending.push_back(std::move(child));
            }
            listing.entries.push_back(std::move(known));
            continue;
        }
        known.size = entry.size;
        if (known.size == 0 || !m_table.IsDataCluster(first))
            continue;   // no content, or it would begin outside the volume
        if (known.deleted ? PlaceDeleted(first, known) : PlaceLive(first, known))
            listing.entries.push_back(std::move(known));
    }
}

void CFATDirectoryReader::StartChain(uint32_t first)
{
    if (m_chainMarks.size() != uint64_t{m_table.HighestCluster()} + 1)
        m_chainMarks.assign(uint64_t{m_table.HighestCluster()} + 1, 0);
    if (++m_nChain == 0) {   // the stamps wrapped around: start them afresh
        std::fill(m_chainMarks.begin(), m_chainMarks.end(), 0);
        m_nChain = 1;
    }
    MarkInChain(first);
}

bool CFATDirectoryReader::MarkInChain(uint32_t cluster)
{
    if (cluster >= m_chainMarks.size() || m_chainMarks[cluster] == m_nChain)
        return false;
    m_chainMarks[cluster] = m_nChain;
    return true;
}

bool CFATDirectoryReader::PlaceLive(uint32_t first, KnownEntry& entry)
{
    const uint64_t needed = (entry.size + m_nClusterBytes - 1) / m_nClusterBytes;
    uint32_t cluster = first;
    uint64_t taken = 0;
    StartChain(first);
    // A chain longer than the size needs is followed no further than the size; one that
    // comes back to a cluster of its own ends there.
    while (taken < needed) {
        AppendCluster(entry.units, cluster);
        ++taken;
        uint32_t next = 0;
        if (taken == needed || m_table.Follow(cluster, next) != CFATTable::Link::Next || !MarkInChain(next))
            break;
        cluster = next;
    }
    // A chain that ends (or breaks) early: the content is what it holds.
    entry.size = std::min<uint64_t>(entry.size, taken * m_nClusterBytes);
    uint64_t left = entry.size;
    for (const UnitRun& run : entry.units) {
        const ByteExtent extent = m_driver.UnitRunExtent(run.first, std::min<uint64_t>(left, run.count * m_nClusterBytes));
        if (extent.length == 0)
            break;
        entry.extents.push_back(extent);
        left -= extent.length;
    }
    return !entry.extents.empty();
}

bool CFATDirectoryReader::PlaceDeleted(uint32_t first, KnownEntry& entry)
{
    const uint64_t needed = (entry.size + m_nClusterBytes - 1) / m_nClusterBytes;
    if (uint64_t{first} + needed - 1 > m_table.HighestCluster())
        return false;   // larger than the volume leaves it room for
    for (uint64_t n = 0; n < needed; ++n)
        if (!m_table.IsFree(uint32_t(first + n)))
            return false;   // another file took its clusters: its data is gone
    const ByteExtent extent = m_driver.UnitRunExtent(first, entry.size);
    if (extent.length != entry.size)
        return false;
    entry.extents = {extent};
    entry.units = {{first, needed}};
    return true;
}
