// The one content reader: a file's extents, read through its driver, written out in the
// driver's chunks; and the bytes of a find read into memory for the scan's observer.
#include <algorithm>
#include <cstring>
#include <new>
#include <vector>

#include "engine/DirEntry.h"
#include "engine/Driver.h"
#include "engine/SaveObserver.h"
#include "engine/ScanObserver.h"
#include "platform/OutputFile.h"
#include "platform/StopEvent.h"

bool CFSFile::ReadContent(CFile& out, ISaveObserver* observer) const
{
    const bool stoppable = observer != nullptr;
    if (stoppable) {
        if (StopRequested())
            return false;
        observer->OnFileProgress(0, m_nSize);
    }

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
                    observer->OnFileProgress(done, m_nSize);
            }
            ended = got < want;   // the content ends before what cannot be read
        }
    }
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

std::span<const uint8_t> CFindBytes::Read()
{
    if (!m_bRead) {
        m_bRead = true;
        CMemFile memory(m_pBuffer, m_nCapacity);
        if (m_find.ReadContent(memory) && !memory.Overflowed())
            m_nRead = static_cast<size_t>(memory.Length());
    }
    return {m_pBuffer, m_nRead};
}
