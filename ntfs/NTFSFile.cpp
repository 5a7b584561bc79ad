#include "ntfs/NTFSFile.h"

#include <mutex>
#include <new>
#include <vector>

#include "engine/OutputFile.h"
#include "engine/WindowSink.h"
#include "ntfs/NTFSDriver.h"
#include "platform/StopEvent.h"

uint64_t CNTFSFile::GetSize()
{
    if (!m_bLoaded)
        LoadDetails();
    return CFSFile::GetSize();
}

uint64_t CNTFSFile::GetSizeOnDisk()
{
    if (!m_bLoaded)
        LoadDetails();
    return CFSFile::GetSizeOnDisk();
}

std::string CNTFSFile::GetSizeText(bool withBytes)
{
    if (!m_bLoaded)
        LoadDetails();
    return CFSFile::GetSizeText(withBytes);
}

std::string CNTFSFile::GetSizeOnDiskText(bool withBytes)
{
    if (!m_bLoaded)
        LoadDetails();
    return CFSFile::GetSizeOnDiskText(withBytes);
}

uint64_t CNTFSFile::GetContentOffset() const
{
    auto* driver = dynamic_cast<CNTFSDriver*>(m_pDriver);
    return driver ? driver->UnitByteOffset(m_nStartUnit) : 0;
}

bool CNTFSFile::ReadContent(CFile& out, IWindowSink* sink, bool* /*replaceAll*/)
{
    const bool stoppable = sink != nullptr;
    if (!BeginContentRead(sink))
        return false;

    auto* driver = dynamic_cast<CNTFSDriver*>(m_pDriver);
    const uint32_t clusterBytes = driver ? driver->m_nUnitBytes : 0;
    std::vector<uint8_t> buffer;
    if (clusterBytes) {
        try {
            buffer.resize(clusterBytes);
        } catch (const std::bad_alloc&) {
            buffer.clear();
        }
    }

    if (!buffer.empty()) {
        const uint64_t full = m_nSize / clusterBytes;
        const uint32_t rest = uint32_t(m_nSize % clusterBytes);
        const uint64_t clusters = full + (rest ? 1 : 0);
        uint64_t cluster = m_nStartUnit;
        uint64_t copied = 0;
        for (uint64_t i = 0; i < clusters; ++i) {
            if (stoppable && StopRequested())
                return false;
            // The volume ends after its last cluster; the content ends there too.
            if (cluster >= driver->m_nUnitCount)
                break;
            bool ok;
            {
                // Reads of one driver are serialised; never held while the user
                // interface is messaged, since it may be waiting for the lock.
                std::lock_guard<std::recursive_mutex> lock(driver->m_contentLock);
                ok = driver->ReadSectors(driver->UnitToSector(uint32_t(cluster)), buffer.data(),
                                         driver->m_nBytesPerSector, driver->m_nSectorsPerUnit);
            }
            if (!ok)
                break;
            ++cluster;
            if (stoppable && StopRequested())
                return false;
            const uint32_t bytes = i < full ? clusterBytes : rest;
            out.Write(buffer.data(), bytes);
            copied += bytes;
            if (stoppable && StopRequested())
                return false;
            if (stoppable)
                SendIfWindow(sink, WM_SAVE_FILE_PROGRESS, 1, intptr_t(uint32_t(copied)));
        }
    }

    if (stoppable)
        SendIfWindow(sink, WM_SAVE_COUNT_PROGRESS, 0, 0);
    return true;
}
