// A bounded read position for the picture formats decoded here; the field readers
// themselves are the carving code's.
#pragma once

#include <cstddef>
#include <cstdint>

#include "carving/ByteOrder.h"

// A read position over a block that refuses to step past its end.
class CByteCursor {
public:
    CByteCursor(const uint8_t* data, size_t size) : m_pData(data), m_nSize(size) {}

    size_t Position() const { return m_nPos; }
    size_t Remaining() const { return m_nSize - m_nPos; }
    bool Has(size_t bytes) const { return bytes <= Remaining(); }
    const uint8_t* Here() const { return m_pData + m_nPos; }

    bool Skip(size_t bytes)
    {
        if (!Has(bytes))
            return false;
        m_nPos += bytes;
        return true;
    }
    bool Seek(size_t position)
    {
        if (position > m_nSize)
            return false;
        m_nPos = position;
        return true;
    }
    bool ReadByte(uint8_t& value)
    {
        if (!Has(1))
            return false;
        value = m_pData[m_nPos++];
        return true;
    }
    bool ReadBE16(uint16_t& value)
    {
        if (!Has(2))
            return false;
        value = ::ReadBE16(Here());
        m_nPos += 2;
        return true;
    }
    bool ReadBE32(uint32_t& value)
    {
        if (!Has(4))
            return false;
        value = ::ReadBE32(Here());
        m_nPos += 4;
        return true;
    }

private:
    const uint8_t* m_pData;
    size_t m_nSize;
    size_t m_nPos = 0;
};
