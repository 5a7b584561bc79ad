// Devices that live in memory, for tests and tools: a block of bytes that reads like a
// disk, and a wrapper that makes chosen byte ranges fail as bad sectors do.
#pragma once

#include <cstring>
#include <mutex>
#include <utility>
#include <vector>

#include "platform/Device.h"

class CMemoryDevice : public CDevice {
public:
    explicit CMemoryDevice(std::vector<uint8_t> bytes, uint32_t sectorSize = 512, std::string path = {})
        : m_bytes(std::move(bytes)), m_nSectorSize(sectorSize), m_strPath(std::move(path))
    {
    }

    bool ReadAt(uint64_t offset, void* buffer, size_t bytes) override
    {
        if (offset > m_bytes.size() || bytes > m_bytes.size() - offset)
            return false;
        if (bytes > 0)
            std::memcpy(buffer, m_bytes.data() + offset, bytes);
        return true;
    }
    uint64_t Size() const override { return m_bytes.size(); }
    uint32_t SectorSize() const override { return m_nSectorSize; }
    const std::string& Path() const override { return m_strPath; }

    std::vector<uint8_t>& Bytes() { return m_bytes; }

private:
    std::vector<uint8_t> m_bytes;
    uint32_t m_nSectorSize;
    std::string m_strPath;
};

// Reads through to another device, except that any read touching a failing range fails,
// as a medium fails: by whole sectors. It can also stop answering altogether from a
// byte on, as a card pulled out of its reader does (then with or without noticing that
// the device is gone). Counts the reads it passes on, so tests can see how often the
// device was asked.
class CFailingRangeDevice : public CDevice {
public:
    explicit CFailingRangeDevice(DevicePtr inner) : m_pInner(std::move(inner)) {}

    // The sectors holding bytes [offset, offset + bytes) become unreadable.
    void FailRange(uint64_t offset, uint64_t bytes)
    {
        const uint64_t sector = SectorSize() ? SectorSize() : 1;
        std::lock_guard<std::mutex> guard(m_lock);
        m_failing.emplace_back(offset / sector * sector, (offset + bytes + sector - 1) / sector * sector);
    }
    // Every read from `offset` on fails; `gone`: and the device says it is not there.
    void FailFrom(uint64_t offset, bool gone)
    {
        FailRange(offset, UINT64_MAX / 2);
        std::lock_guard<std::mutex> guard(m_lock);
        m_nGoneFrom = gone ? offset : UINT64_MAX;
    }

    bool ReadAt(uint64_t offset, void* buffer, size_t bytes) override
    {
        {
            std::lock_guard<std::mutex> guard(m_lock);
            ++m_nReads;
            for (const auto& [begin, end] : m_failing)
                if (offset < end && offset + bytes > begin) {
                    if (offset + bytes > m_nGoneFrom)
                        m_bGone = true;
                    return false;
                }
        }
        return m_pInner->ReadAt(offset, buffer, bytes);
    }
    bool Present() const override
    {
        std::lock_guard<std::mutex> guard(m_lock);
        return !m_bGone;
    }
    uint64_t Size() const override { return m_pInner->Size(); }
    uint32_t SectorSize() const override { return m_pInner->SectorSize(); }
    const std::string& Path() const override { return m_pInner->Path(); }

    uint64_t ReadCount() const
    {
        std::lock_guard<std::mutex> guard(m_lock);
        return m_nReads;
    }

private:
    DevicePtr m_pInner;
    mutable std::mutex m_lock;
    std::vector<std::pair<uint64_t, uint64_t>> m_failing;
    uint64_t m_nReads = 0;
    uint64_t m_nGoneFrom = UINT64_MAX;
    bool m_bGone = false;
};
