// The carving cursor. Positions are computed in 64 bits and never wrap: a target past the last 32-bit unit
// number fails like any other unit past the end of the volume.

#include <algorithm>
#include <cstring>
#include <limits>

#include "carving/CarvingCursor.h"

#include "carving/Signature.h"
#include "carving/Walkers.h"
#include "engine/Driver.h"

namespace {

constexpr uint64_t kLastUnitNumber = std::numeric_limits<uint32_t>::max();
constexpr uint32_t kHeaderSectorBytes = 512;
// FindPattern's patterns are short end markers (2 to 18 bytes).
constexpr uint32_t kLongestPattern = 64;

// The first occurrence of pattern[0..length) that lies wholly inside [begin, end), or
// null. memchr finds candidates at vector speed for one anchor byte of the pattern; the
// patterns are short (2 to 18 bytes), so a compare per candidate is all that is left.
// The anchor is the pattern's first byte that is neither 00 nor FF: those two fill
// blank space and JPEG data (FF D9 is searched through megabytes of entropy-coded bytes
// full of FF 00), and would stop memchr at nearly every step.
const uint8_t* FindInUnit(const uint8_t* begin, const uint8_t* end, const uint8_t* pattern, uint32_t length)
{
    if (static_cast<size_t>(end - begin) < length)
        return nullptr;
    uint32_t anchor = 0;
    while (anchor + 1 < length && (pattern[anchor] == 0x00 || pattern[anchor] == 0xFF))
        ++anchor;
    if (pattern[anchor] == 0x00 || pattern[anchor] == 0xFF)
        anchor = 0;
    const uint8_t* lastStart = end - length;
    const uint8_t* candidate = begin;   // where the occurrence would start
    while (candidate <= lastStart) {
        const uint8_t* at = static_cast<const uint8_t*>(
            std::memchr(candidate + anchor, pattern[anchor], static_cast<size_t>(lastStart - candidate) + 1));
        if (at == nullptr)
            return nullptr;
        candidate = at - anchor;
        if (std::memcmp(candidate, pattern, length) == 0)
            return candidate;
        ++candidate;
    }
    return nullptr;
}

} // namespace

uint32_t CCarvingCursor::UnitBytes() const
{
    return m_volume.m_nUnitBytes;
}

const CTypeSelection& CCarvingCursor::Selection() const
{
    return m_volume.m_typeSelection;
}

bool CCarvingCursor::LoadCursorUnit()
{
    m_pUnitData = nullptr;
    m_nUnitUnreadable = 0;
    if (m_volume.m_nUnitBytes == 0 || m_nUnit < m_volume.m_nFirstUnit || m_nUnit > m_volume.m_nLastUnit)
        return false;
    if (m_unitCopy.size() < m_volume.m_nUnitBytes)
        m_unitCopy.resize(m_volume.m_nUnitBytes);
    m_pUnitData = m_volume.LoadUnit(m_nUnit, m_unitCopy.data(), m_nUnitUnreadable);
    return m_pUnitData != nullptr;
}

bool CCarvingCursor::Unreadable(uint32_t n) const
{
    if (m_nUnitUnreadable == 0 || n == 0)
        return false;
    const uint64_t start = m_volume.UnitByteOffset(m_nUnit);
    return start == UINT64_MAX || m_volume.KnownUnreadableBytes(start + m_nOffset, n) != 0;
}

bool CCarvingCursor::ProbeUnit(uint32_t unit)
{
    m_nUnit = unit;
    m_nOffset = 0;
    m_pUnitData = nullptr;
    m_nUnitUnreadable = 0;
    if (m_volume.m_nUnitBytes == 0)
        return false;
    if (m_unitCopy.size() < m_volume.m_nUnitBytes)
        m_unitCopy.resize(m_volume.m_nUnitBytes);
    m_pUnitData = m_volume.LoadUnit(unit, m_unitCopy.data(), m_nUnitUnreadable);
    // The signature and the header fields the walkers take from the start unit lie in
    // its first sector: a unit without it holds nothing to recognise.
    if (m_pUnitData && Unreadable(std::min<uint32_t>(m_volume.m_nUnitBytes, kHeaderSectorBytes)))
        m_pUnitData = nullptr;
    return m_pUnitData != nullptr;
}

bool CCarvingCursor::SeekUnit(uint32_t unit)
{
    m_nUnit = unit;
    m_nOffset = 0;
    return LoadCursorUnit();
}

int64_t CCarvingCursor::SkipBytes(uint32_t n)
{
    const uint64_t unitBytes = UnitBytes();
    if (unitBytes == 0)
        return -1;
    const uint64_t target = static_cast<uint64_t>(m_nOffset) + n;
    if (target < unitBytes) {
        m_nOffset = static_cast<uint32_t>(target);
        return n;
    }
    // Landing exactly on a unit boundary loads the next unit, like any other move into it.
    const uint64_t unit = static_cast<uint64_t>(m_nUnit) + target / unitBytes;
    m_nOffset = static_cast<uint32_t>(target % unitBytes);
    if (unit > kLastUnitNumber) {
        m_nUnit = static_cast<uint32_t>(kLastUnitNumber);
        return -1;
    }
    m_nUnit = static_cast<uint32_t>(unit);
    return LoadCursorUnit() ? static_cast<int64_t>(n) : -1;
}

uint32_t CCarvingCursor::ReadBytes(void* destination, uint32_t n)
{
    const uint32_t unitBytes = UnitBytes();
    if (unitBytes == 0 || !m_pUnitData || m_nOffset > unitBytes)
        return 0;
    auto* out = static_cast<uint8_t*>(destination);
    uint32_t copied = 0;
    for (;;) {
        const uint32_t take = std::min(unitBytes - m_nOffset, n - copied);
        if (Unreadable(take))
            return 0;   // a field that cannot be read
        if (take != 0)
            std::memcpy(out + copied, m_pUnitData + m_nOffset, take);
        copied += take;
        m_nOffset += take;
        // A read that ends exactly at the end of a unit moves on to the next one, so a
        // read up to the very end of the volume fails.
        if (m_nOffset == unitBytes) {
            if (m_nUnit == kLastUnitNumber)
                return 0;
            ++m_nUnit;
            m_nOffset = 0;
            if (!LoadCursorUnit())
                return 0;
        }
        if (copied == n)
            return n;
    }
}

int64_t CCarvingCursor::FindPattern(const uint8_t* pattern, uint32_t length, FileTypeCode stopAt)
{
    const uint32_t unitBytes = UnitBytes();
    if (unitBytes == 0 || !m_pUnitData || m_nOffset > unitBytes)
        return -1;
    if (length == 0)
        return 0;
    // An occurrence lies inside one unit or starts in one and ends in the next.
    if (length > unitBytes || length > kLongestPattern)
        return -1;

    // How many units beginning with another file's header the search may pass.
    constexpr int kSignatureUnitsPassed = 5;
    int signatures = 0;
    uint64_t passed = 0;
    // The last bytes of a unit, then the first bytes of the next: where an occurrence that
    // crosses the boundary between them lies.
    uint8_t seam[2 * kLongestPattern];
    for (;;) {
        const uint8_t* unitStart = m_pUnitData;
        const uint8_t* from = unitStart + m_nOffset;
        const uint8_t* hit = FindInUnit(from, unitStart + unitBytes, pattern, length);
        if (hit != nullptr) {
            const uint32_t distance = static_cast<uint32_t>(hit - from);
            m_nOffset += distance + length;
            return static_cast<int64_t>(passed + distance + length);
        }
        // The unit's last bytes (only those at or after the cursor) may begin an
        // occurrence; they are kept before the next unit replaces the data.
        const uint32_t carried = std::min(length - 1, unitBytes - m_nOffset);
        std::memcpy(seam, unitStart + unitBytes - carried, carried);
        passed += unitBytes - m_nOffset;
        // Every caller adds the result to a running size that must stay below
        // MAX_FIND_SIZE, so a longer search could only end in a rejected find.
        if (passed >= MAX_FIND_SIZE)
            return -1;
        if (m_nUnit == kLastUnitNumber)
            return -1;
        ++m_nUnit;
        m_nOffset = 0;
        if (!LoadCursorUnit())
            return -1;
        if (carried != 0) {
            std::memcpy(seam + carried, m_pUnitData, length - 1);
            for (uint32_t start = 0; start < carried; ++start) {
                if (std::memcmp(seam + start, pattern, length) == 0) {
                    m_nOffset = start + length - carried;   // where it ends in this unit
                    return static_cast<int64_t>(passed + m_nOffset);
                }
            }
        }
        // Only a real header counts as another file, not its first bytes by chance.
        if (unitBytes >= kRealHeaderBytes) {
            const FileTypeCode other = IdentifyRealHeader(m_pUnitData);
            if (other != FT_NONE && (other == stopAt || ++signatures > kSignatureUnitsPassed))
                return -1;
        }
    }
}

FileTypeCode CCarvingCursor::HeaderAtUnit(uint32_t unit)
{
    if (UnitBytes() < kRealHeaderBytes || !SeekUnit(unit))
        return FT_NONE;
    return IdentifyRealHeader(m_pUnitData);
}
