/*
 * Keeps one bit per unit in a byte vector sized by Allocate; units outside it are ignored when set
 * and read as unclaimed.
 */
#include "engine/ClaimedUnits.h"

#include <cstddef>
#include <new>

bool CClaimedUnits::Allocate(uint32_t lastUnit)
{
    // Widened first, so that the highest 32-bit unit does not wrap to 0. For lastUnit 7 this gives
    // 8 / 8 + 1 = 2 bytes.
    const size_t bytes = static_cast<size_t>((static_cast<uint64_t>(lastUnit) + 1) / 8 + 1);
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
    const size_t byte = unit / 8;
    if (byte < m_bits.size())
        m_bits[byte] |= static_cast<uint8_t>(1u << (unit % 8));
}

void CClaimedUnits::SetRange(uint32_t first, uint64_t count)
{
    const uint64_t end = static_cast<uint64_t>(first) + count;
    const uint64_t limit = static_cast<uint64_t>(m_bits.size()) * 8;
    for (uint64_t u = first; u < end && u < limit; ++u)
        Set(static_cast<uint32_t>(u));
}

bool CClaimedUnits::Test(uint32_t unit) const
{
    const size_t byte = unit / 8;
    return byte < m_bits.size() && (m_bits[byte] & (1u << (unit % 8))) != 0;
}
