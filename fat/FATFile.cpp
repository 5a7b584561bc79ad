#include "fat/FATFile.h"

#include <mutex>
#include <vector>

#include "engine/OutputFile.h"
#include "engine/WindowSink.h"
#include "fat/FATDriver.h"
#include "platform/StopEvent.h"

uint64_t CFATFile::GetContentOffset() const
{
    auto* driver = dynamic_cast<CFATDriver*>(m_pDriver);
    return driver ? driver->UnitByteOffset(m_nFirstUnit) : 0;
}

bool CFATFile::ReadContent(CFile& out, IWindowSink* sink, bool* /*replaceAll*/)
{
    const bool stoppable = sink != nullptr;
    if (!BeginContentRead(sink))
        return false;

    auto* driver = dynamic_cast<CFATDriver*>(m_pDriver);

    std::vector<uint8_t> chunk(CHUNK_BYTES);
    uint64_t cluster = m_nFirstUnit;
    uint64_t position = 0;
    uint64_t total = 0;
    bool more = true;
    while (more) {
        if (stoppable && StopRequested())
            return false;
        uint32_t got = 0;
        bool ok = false;
        if (driver) {
            // The data sector cache is shared by every reader of the driver (a preview may
            // read while a scan or a save runs). The lock is held for one chunk only, never
            // while a message goes to the user interface, which may be waiting for it.
            std::lock_guard<std::recursive_mutex> lock(driver->m_contentLock);
            ok = driver->ReadFileChunk(chunk.data(), CHUNK_BYTES, m_nSize, cluster, position, got);
        }
        total += got;
        if (stoppable && StopRequested())
            return false;
        if (got)
            out.Write(chunk.data(), got);
        if (stoppable)
            SendIfWindow(sink, WM_SAVE_FILE_PROGRESS, 1, intptr_t(uint32_t(total)));
        more = ok && got >= CHUNK_BYTES - 1;
    }

    if (stoppable)
        SendIfWindow(sink, WM_SAVE_COUNT_PROGRESS, 0, 0);
    return true;
}
