// What the devices of every system keep alike: the size and sector size measured when
// the device was opened, the path it was opened from, and whether it has gone away.
// PosixDevice.cpp and Win32Device.cpp add the reading.
#pragma once

#include <atomic>
#include <string>

#include "platform/Device.h"

class CSystemDevice : public CDevice {
public:
    CSystemDevice(uint64_t size, uint32_t sectorSize, std::string path)
        : m_nSize(size), m_nSectorSize(sectorSize), m_strPath(std::move(path))
    {
    }

    bool Present() const override { return !m_bGone.load(std::memory_order_relaxed); }
    uint64_t Size() const override { return m_nSize; }
    uint32_t SectorSize() const override { return m_nSectorSize; }
    const std::string& Path() const override { return m_strPath; }

protected:
    void MarkGone() { m_bGone.store(true, std::memory_order_relaxed); }

    const uint64_t m_nSize;
    const uint32_t m_nSectorSize;
    const std::string m_strPath;

private:
    std::atomic<bool> m_bGone{false};
};

// The one-line reason of a failed open, for callers that asked for it.
inline void SetDeviceError(std::string* error, std::string text)
{
    if (error)
        *error = std::move(text);
}
