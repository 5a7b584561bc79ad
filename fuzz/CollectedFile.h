// A CFile that keeps what a find's content read delivers, for the fuzz targets that
// compare it with the device.
#pragma once

#include <cstdint>
#include <vector>

#include "platform/OutputFile.h"

class CCollectedFile : public CFile {
public:
    void Write(const void* data, size_t bytes) override
    {
        const auto* p = static_cast<const uint8_t*>(data);
        m_bytes.insert(m_bytes.end(), p, p + bytes);
    }
    uint64_t Length() const override { return m_bytes.size(); }
    std::vector<uint8_t> m_bytes;
};
