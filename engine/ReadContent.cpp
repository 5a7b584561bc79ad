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
    uint64_t unreadable = 0;
    bool ended = chunk.empty();
    for (const ByteExtent& extent : m_extents) {
        for (uint64_t at = 0; !ended && at < extent.length && done < m_nSize;) {
            if (stoppable && StopRequested())
                return false;
            size_t want = static_cast<size_t>(std::min<uint64_t>({chunk.size(), extent.length - at, m_nSize - done}));
            if (!extent.isHole) {
                // An image cut short ends the content with its last byte.
                const uint64_t deviceBytes = driver->m_hDevice ? driver->m_hDevice->Size() : 0;
                if (extent.offset + at >= deviceBytes) {
                    ended = true;
                    break;
                }
                want = static_cast<size_t>(std::min<uint64_t>(want, deviceBytes - (extent.offset + at)));
            }
            uint64_t zeros = 0;
            if (extent.isHole)
                std::memset(chunk.data(), 0, want);
            else if (!driver->ReadDeviceBytesSalvaging(extent.offset + at, chunk.data(), want, zeros)) {
                ended = true;   // past the device's end, or the device went away: the content ends here
                break;
            }
            if (stoppable && StopRequested())
                return false;
            out.Write(chunk.data(), want);
            done += want;
            at += want;
            unreadable += zeros;
            if (stoppable)
                observer->OnFileProgress(done, m_nSize);
        }
    }
    // A content cut short by a lost device says nothing about what was not read.
    if (!ended || !driver || !driver->DeviceLost()) {
        m_nUnreadableBytes.store(unreadable, std::memory_order_relaxed);
        m_bUnreadableCounted.store(true, std::memory_order_relaxed);
    }
    return true;
}

void CFSFile::NoteKnownUnreadableBytes()
{
    if (!m_pDriver)
        return;
    uint64_t known = 0;
    for (const ByteExtent& extent : m_extents)
        if (!extent.isHole)
            known += m_pDriver->KnownUnreadableBytes(extent.offset, extent.length);
    m_nUnreadableBytes.store(known, std::memory_order_relaxed);
}

namespace {
// Takes the content and keeps none of it.
class CDiscardFile : public CFile {
public:
    void Write(const void*, size_t bytes) override { m_nLength += bytes; }
    uint64_t Length() const override { return m_nLength; }

private:
    uint64_t m_nLength = 0;
};
} // namespace

void CFSFile::CountUnreadableBytes()
{
    CDiscardFile discard;
    ReadContent(discard);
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
