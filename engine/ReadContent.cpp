// The one content reader: a file's extents, read through its driver, written out in the
// driver's chunks.
#include <algorithm>
#include <cstring>
#include <new>
#include <vector>

#include "engine/DirEntry.h"
#include "engine/Driver.h"
#include "engine/OutputFile.h"
#include "engine/WindowSink.h"
#include "platform/StopEvent.h"

bool CFSFile::ReadContent(CFile& out, IWindowSink* sink, bool* /*replaceAll*/)
{
    const bool stoppable = sink != nullptr;
    if (!BeginContentRead(sink))
        return false;

    CLogicalDriver* driver = m_pDriver;
    std::vector<uint8_t> chunk;
    if (driver && driver->m_nContentChunkBytes != 0) {
        try {
            chunk.resize(driver->m_nContentChunkBytes);
        } catch (const std::bad_alloc&) {
            chunk.clear();   // no room to read into: the content is empty
        }
    }

    uint64_t done = 0;
    bool ended = chunk.empty();
    for (const ByteExtent& extent : m_extents) {
        for (uint64_t at = 0; !ended && at < extent.length && done < m_nSize;) {
            if (stoppable && StopRequested())
                return false;
            const size_t want = static_cast<size_t>(std::min<uint64_t>({chunk.size(), extent.length - at, m_nSize - done}));
            size_t got = want;
            if (extent.isHole)
                std::memset(chunk.data(), 0, want);
            else
                got = driver->ReadDeviceBytesUpTo(extent.offset + at, chunk.data(), want,
                                                  driver->m_nContentGranuleBytes);
            if (stoppable && StopRequested())
                return false;
            if (got != 0) {
                out.Write(chunk.data(), got);
                done += got;
                at += got;
                if (stoppable)
                    SendIfWindow(sink, WM_SAVE_FILE_PROGRESS, 1, static_cast<intptr_t>(done));
            }
            ended = got < want;   // the content ends before what cannot be read
        }
    }

    if (stoppable)
        SendIfWindow(sink, WM_SAVE_COUNT_PROGRESS, 0, 0);
    return true;
}

uint64_t CFSFile::GetContentOffset() const
{
    for (const ByteExtent& extent : m_extents)
        if (!extent.isHole)
            return extent.offset;
    return 0;
}

uint64_t CFSFile::GetFirstUnit() const
{
    uint32_t unit = 0;
    if (!m_pDriver || !m_pDriver->UnitAtByteOffset(GetContentOffset(), unit))
        return 0;
    return unit;
}
