// The carving cursor: a byte stream over consecutive units of a volume, starting at a
// probed unit. The length walkers read a file through it on the assumption that the file
// is not fragmented; it refuses units outside the volume's sweep range.
//
// On a failing medium it delivers zeros for sectors that cannot be read: a walker that
// only passes through them (skipping data by length, searching for an end marker) goes
// on, while a read of a field that lies in them fails, as does a probe of a unit whose
// header sector cannot be read.
#pragma once

#include <cstdint>
#include <vector>

#include "engine/FileTypes.h"

class CLogicalDriver;

class CCarvingCursor {
public:
    explicit CCarvingCursor(CLogicalDriver& volume) : m_volume(volume) {}

    // Stands on `unit` at offset 0 without the range check: the sweep's probe, which only
    // offers units of the range. False when the unit's first sector cannot be read.
    bool ProbeUnit(uint32_t unit);

    // Stands on `unit` at offset 0; false when it is outside the range or unreadable.
    bool SeekUnit(uint32_t unit);
    // Moves n bytes forward; n, or -1 when the unit it lands in cannot be loaded. Landing
    // exactly on a unit boundary loads the next unit.
    int64_t SkipBytes(uint32_t n);
    // Copies n bytes and moves past them; n, or 0 when a unit on the way cannot be loaded
    // or one of the bytes is unreadable.
    uint32_t ReadBytes(void* destination, uint32_t n);
    // Moves past the first occurrence of the pattern (at most 64 bytes; it may cross a unit
    // boundary); the bytes from the old position to the end of the occurrence, or -1 (not
    // found before the end of the range, after passing more than five units that begin
    // with another file's header, or at once at a unit that begins with a header of type
    // stopAt).
    int64_t FindPattern(const uint8_t* pattern, uint32_t length, FileTypeCode stopAt = FT_NONE);
    // The kind of the real header (IdentifyRealHeader) that begins at the unit, or FT_NONE
    // when none does or the unit cannot be read. Moves the cursor to the unit's start.
    FileTypeCode HeaderAtUnit(uint32_t unit);

    // Moves the position without loading a unit (the bytes in hand stay): for checks of
    // the position arithmetic at the ends of the unit numbers.
    void Place(uint32_t unit, uint32_t offset)
    {
        m_nUnit = unit;
        m_nOffset = offset;
    }

    uint32_t Unit() const { return m_nUnit; }
    uint32_t Offset() const { return m_nOffset; }
    // The bytes of the unit the cursor stands on (in place in the read-ahead, or in the
    // cursor's own copy); valid until it loads another unit. Null after a failed load.
    const uint8_t* UnitData() const { return m_pUnitData; }
    uint32_t UnitBytes() const;

    // The kinds chosen for this volume: the TIFF walker names RAW kinds by them.
    const CTypeSelection& Selection() const;

private:
    // Loads the cursor's unit; false when outside the sweep range or when the device
    // cannot deliver it at all.
    bool LoadCursorUnit();
    // Whether any of the n bytes from the cursor's position in its unit is unreadable.
    bool Unreadable(uint32_t n) const;

    CLogicalDriver& m_volume;
    uint32_t m_nUnit = 0;     // the unit whose bytes are at m_pUnitData
    uint32_t m_nOffset = 0;   // the next byte to deliver, 0 .. unit bytes
    const uint8_t* m_pUnitData = nullptr;
    uint64_t m_nUnitUnreadable = 0;   // unreadable bytes (zeros) in the unit
    // A unit the device cannot show in place is read here, never into the driver's unit
    // buffer, which holds the start unit's header while a walker runs.
    std::vector<uint8_t> m_unitCopy;
};
