/*
 * Loads the allocation table into one 32-bit value per cluster, whatever the entry width on disk,
 * and answers what a cluster links to. Load must succeed before the lookups mean anything. Follow
 * then sorts the stored value into free, next, end or bad by the limits of the FAT type, and
 * IsFree rests on it.
 */
#include "fat/FATTable.h"

#include <algorithm>
#include <new>

#include "carving/ByteOrder.h"
#include "engine/Driver.h"

namespace {

constexpr uint32_t kReadChunkBytes = 1u << 20;

} // namespace

bool CFATTable::Load(CLogicalDriver& driver, const FATBootSector& boot, const FATGeometry& geometry)
{
    m_nFsKind = geometry.fsKind;
    m_nHighest = geometry.clusterCount + 1;
    // Entries 0 and 1 are kept too, so a cluster number is its own index.
    const uint64_t entries = uint64_t{geometry.clusterCount} + 2;
    uint64_t bytes = 0;
    switch (m_nFsKind) {
    // Twelve-bit entries take a byte and a half; rounding up keeps the two-byte read of the last
    // entry inside the buffer (5 entries: 8 bytes).
    case FS_FAT12: bytes = (entries * 3 + 1) / 2; break;
    case FS_FAT16: bytes = entries * 2; break;
    default: bytes = entries * 4; break;
    }
    const uint64_t tableBytes = uint64_t{boot.FatSize()} * boot.bytesPerSector;
    const uint64_t stored = std::min(bytes, tableBytes);   // a short table: the rest reads as free

    std::vector<uint8_t> raw;
    try {
        raw.assign(static_cast<size_t>(bytes), 0);
        m_entries.assign(static_cast<size_t>(entries), 0);
    } catch (const std::bad_alloc&) {
        m_entries.clear();
        return false;
    }

    bool anyRead = false;
    for (uint64_t at = 0; at < stored; at += kReadChunkBytes) {
        const size_t piece = static_cast<size_t>(std::min<uint64_t>(kReadChunkBytes, stored - at));
        bool read = false;
        for (uint32_t copy = 0; copy < std::max<uint32_t>(boot.fatCount, 1) && !read; ++copy) {
            const uint64_t sector = uint64_t{boot.reservedSectors} + uint64_t{copy} * boot.FatSize();
            read = driver.ReadDeviceBytes(driver.DeviceOffset(sector, boot.bytesPerSector) + at, raw.data() + at, piece);
        }
        // Zeroing the piece drops whatever a failed read left in it.
        if (read)
            anyRead = true;
        else
            std::fill(raw.begin() + static_cast<std::ptrdiff_t>(at), raw.begin() + static_cast<std::ptrdiff_t>(at + piece), 0);
    }
    if (!anyRead)
        return false;

    for (uint64_t i = 0; i < entries; ++i) {
        uint32_t value = 0;
        switch (m_nFsKind) {
        case FS_FAT12: {
            // Two entries share three bytes: with 03 40 00 at offset 3, cluster 2 reads 0x4003 and
            // keeps the low 12 bits, 3; cluster 3 reads 0x0040 at offset 4 and shifts down to 4.
            const uint8_t* p = raw.data() + i * 3 / 2;
            const uint32_t pair = ReadLE16(p);
            value = (i & 1) ? pair >> 4 : pair & 0x0FFF;
            break;
        }
        case FS_FAT16: value = ReadLE16(raw.data() + i * 2); break;
        // The top four bits of a FAT32 entry are reserved and would upset the comparisons in
        // Follow.
        default: value = ReadLE32(raw.data() + i * 4) & 0x0FFFFFFF; break;
        }
        m_entries[static_cast<size_t>(i)] = value;
    }
    return true;
}

CFATTable::Link CFATTable::Follow(uint32_t cluster, uint32_t& next) const
{
    next = 0;
    // Load sets m_nHighest before it allocates, so after a failed allocation the size test alone
    // keeps the index out of the empty vector.
    if (!IsDataCluster(cluster) || cluster >= m_entries.size())
        return Link::Bad;
    const uint32_t value = m_entries[cluster];
    uint32_t endFrom = 0x0FFFFFF8, bad = 0x0FFFFFF7;
    if (m_nFsKind == FS_FAT12) {
        endFrom = 0xFF8;
        bad = 0xFF7;
    } else if (m_nFsKind == FS_FAT16) {
        endFrom = 0xFFF8;
        bad = 0xFFF7;
    }
    if (value == 0)
        return Link::Free;
    // Tested before the range check, since end marks also lie outside the data clusters and would
    // read as Bad.
    if (value >= endFrom)
        return Link::End;
    if (value == bad || !IsDataCluster(value))
        return Link::Bad;
    next = value;
    return Link::Next;
}

bool CFATTable::IsFree(uint32_t cluster) const
{
    uint32_t next = 0;
    return Follow(cluster, next) == Link::Free;
}
