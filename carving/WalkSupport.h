// Small helpers the length walkers share: fields read through the carving cursor, and a
// running size that refuses to reach MAX_FIND_SIZE.
#pragma once

#include <cstdint>

#include "carving/ByteOrder.h"
#include "carving/CarvingCursor.h"
#include "carving/Walkers.h"

// The size of a find while a walker measures it. Kept in 64 bits so that no field of a
// damaged file can wrap it; Add() fails once the size reaches MAX_FIND_SIZE, at which
// point the walk ends with no find.
class CRunningSize {
public:
    explicit CRunningSize(uint64_t start = 0) : m_value(start) {}

    bool Add(uint64_t bytes)
    {
        m_value = (bytes >= MAX_FIND_SIZE) ? MAX_FIND_SIZE : m_value + bytes;
        return m_value < MAX_FIND_SIZE;
    }
    // Takes back a byte already counted (a marker prefix that belongs to the next step).
    void Remove(uint64_t bytes) { m_value -= bytes < m_value ? bytes : m_value; }
    bool Valid() const { return m_value < MAX_FIND_SIZE; }
    uint64_t Value() const { return m_value; }

    // The result for the walker's out-parameter; false when it is out of range.
    bool Deliver(uint32_t& size) const
    {
        if (!Valid())
            return false;
        size = static_cast<uint32_t>(m_value);
        return true;
    }

private:
    uint64_t m_value;
};

// Fixed-size fields read through the cursor; false when the cursor cannot deliver them.
inline bool CursorByte(CCarvingCursor& cursor, uint8_t& value)
{
    return cursor.ReadBytes(&value, 1) == 1;
}

inline bool CursorBE16(CCarvingCursor& cursor, uint16_t& value)
{
    uint8_t bytes[2];
    if (cursor.ReadBytes(bytes, sizeof bytes) != sizeof bytes)
        return false;
    value = ReadBE16(bytes);
    return true;
}

inline bool CursorBE32(CCarvingCursor& cursor, uint32_t& value)
{
    uint8_t bytes[4];
    if (cursor.ReadBytes(bytes, sizeof bytes) != sizeof bytes)
        return false;
    value = ReadBE32(bytes);
    return true;
}

inline bool CursorLE16(CCarvingCursor& cursor, uint16_t& value)
{
    uint8_t bytes[2];
    if (cursor.ReadBytes(bytes, sizeof bytes) != sizeof bytes)
        return false;
    value = ReadLE16(bytes);
    return true;
}

inline bool CursorLE32(CCarvingCursor& cursor, uint32_t& value)
{
    uint8_t bytes[4];
    if (cursor.ReadBytes(bytes, sizeof bytes) != sizeof bytes)
        return false;
    value = ReadLE32(bytes);
    return true;
}

// Skips forward; a count beyond 32 bits can only lead past the size limit, so it fails.
inline bool CursorSkip(CCarvingCursor& cursor, uint64_t bytes)
{
    if (bytes > 0xFFFFFFFFu)
        return false;
    return cursor.SkipBytes(static_cast<uint32_t>(bytes)) >= 0;
}
