// The claimed-unit bitmap of a sweep: one bit per unit, set once the unit has been
// examined or is covered by a find, so that the sweep does not examine it (again).
#pragma once

#include <cstdint>
#include <vector>

class CClaimedUnits {
public:
    // Room for units 0 .. lastUnit, all clear. False when the memory cannot be had.
    bool Allocate(uint32_t lastUnit);
    void Set(uint32_t unit);
    // Sets `count` units from `first` on, those beyond the bitmap excepted.
    void SetRange(uint32_t first, uint64_t count);
    bool Test(uint32_t unit) const;
    bool Empty() const { return m_bits.empty(); }

private:
    std::vector<uint8_t> m_bits;   // unit u is bit u % 8 of byte u / 8
};
