/*
 * Reads coded content by gathering the stored bytes of one unit from the extents and choosing, by
 * how many there are, whether to keep, zero or decode them. ReadAt splits a byte range into units
 * and copies from the buffer that ReadUnit fills. A cursor into the extents is kept between calls,
 * so reading in order does not walk the list from its start each time.
 */
#include "engine/CodedContent.h"

#include <algorithm>
#include <cstring>
#include <new>

// The extents are held by reference and must outlive this object. Both buffers are allocated or
// neither, since Ready looks at m_unit alone.
CCodedContent::CCodedContent(const std::vector<ByteExtent>& extents, const ContentCoding& coding, uint64_t size,
                             StoredBytesReader read)
    : m_extents(extents), m_coding(coding), m_nSize(size), m_read(std::move(read))
{
    if (!m_coding.IsCoded() || m_coding.unitBytes > MAX_CODED_UNIT_BYTES)
        return;
    try {
        m_stored.resize(m_coding.unitBytes);
        m_unit.resize(m_coding.unitBytes);
    } catch (const std::bad_alloc&) {
        m_stored.clear();
        m_unit.clear();
    }
}

uint64_t CCodedContent::UnitCount() const
{
    // Rounds up: 100000 bytes in units of 65536 make 2 units, the second with 34464 bytes. Without
    // the Ready check an uncoded file would divide by zero.
    return Ready() ? (m_nSize + m_coding.unitBytes - 1) / m_coding.unitBytes : 0;
}

size_t CCodedContent::UnitLength(uint64_t index) const
{
    if (index >= UnitCount())
        return 0;
    return static_cast<size_t>(std::min<uint64_t>(m_coding.unitBytes, m_nSize - index * m_coding.unitBytes));
}

bool CCodedContent::ReadUnit(uint64_t index, uint64_t& damaged)
{
    const size_t length = UnitLength(index);
    if (length == 0)
        return false;
    const size_t unitBytes = m_coding.unitBytes;
    const uint64_t unitStart = index * unitBytes;
    const uint64_t unitEnd = unitStart + unitBytes;
    // The cursor only moves forward, so a unit before it starts again from the first extent.
    if (unitStart < m_nExtentStart) {
        m_nExtent = 0;
        m_nExtentStart = 0;
    }
    while (m_nExtent < m_extents.size() && m_nExtentStart + m_extents[m_nExtent].length <= unitStart)
        m_nExtentStart += m_extents[m_nExtent++].length;

    // The unit's stored bytes, read one after another; what the extents leave of the unit
    // is holes.
    size_t stored = 0;
    uint64_t unreadable = 0;
    bool holeSeen = false;
    bool scattered = false;   // stored bytes after a hole: not a unit any coding writes
    uint64_t start = m_nExtentStart;
    for (size_t e = m_nExtent; e < m_extents.size() && start < unitEnd; start += m_extents[e++].length) {
        const ByteExtent& extent = m_extents[e];
        // The part of this extent that lies within the unit; an extent may span several units or
        // cover only a piece of one.
        const uint64_t from = std::max(start, unitStart);
        const uint64_t to = std::min(start + extent.length, unitEnd);
        if (from >= to)
            continue;
        if (extent.isHole) {
            holeSeen = true;
            continue;
        }
        if (holeSeen) {
            scattered = true;
            break;
        }
        // On failure m_unit still holds the unit read before, and nothing is added to damaged.
        if (!m_read(extent.offset + (from - start), m_stored.data() + stored, static_cast<size_t>(to - from),
                    unreadable))
            return false;
        stored += static_cast<size_t>(to - from);
    }

    if (scattered) {
        std::memset(m_unit.data(), 0, unitBytes);
        damaged += length;
    } else if (stored == unitBytes) {
        m_unit.swap(m_stored);   // kept as it is
        // Capped because the last unit is read in full, though only length bytes of it are
        // content.
        damaged += std::min<uint64_t>(unreadable, length);
    } else if (stored == 0) {
        std::memset(m_unit.data(), 0, unitBytes);
    } else {
        // With units of 65536, an extent of 20480 bytes followed by a hole of 45056 arrives here
        // with stored at 20480.
        const size_t sound = m_coding.decoder->Decode(m_stored.data(), stored, m_unit.data(), unitBytes);
        // Coded data with a sector of zeros in it decodes to anything: the unit is not
        // trusted at all.
        if (unreadable > 0)
            damaged += length;
        else if (sound < length)
            damaged += length - sound;
    }
    return true;
}

size_t CCodedContent::ReadAt(uint64_t position, uint8_t* buffer, size_t bytes, uint64_t& damaged)
{
    if (!Ready())
        return 0;
    size_t done = 0;
    while (done < bytes && position + done < m_nSize) {
        const uint64_t at = position + done;
        const uint64_t index = at / m_coding.unitBytes;
        const size_t inside = static_cast<size_t>(at % m_coding.unitBytes);
        if (!ReadUnit(index, damaged))
            break;
        // With units of 65536, position 70000 falls in unit 1 at byte 4464. Damage is counted for
        // the whole unit even when only part of it is copied.
        const size_t take = std::min(bytes - done, UnitLength(index) - inside);
        std::memcpy(buffer + done, m_unit.data() + inside, take);
        done += take;
    }
    return done;
}
