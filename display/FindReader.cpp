/*
 * Copies a byte range of a find into memory by walking its extents in content order, reading
 * stored parts from the device and filling holes with zeros.
 */
#include "display/FindReader.h"

#include <algorithm>
#include <cstring>

#include "engine/DirEntry.h"
#include "engine/Driver.h"

size_t ReadFindBytesAt(const CFSFile& find, uint64_t position, uint8_t* buffer, size_t bytes)
{
    CLogicalDriver* driver = find.m_pDriver;
    // Also guards the subtraction below, which would wrap around for a position past the end.
    if (!buffer || position >= find.m_nSize)
        return 0;
    bytes = static_cast<size_t>(std::min<uint64_t>(bytes, find.m_nSize - position));
    size_t done = 0;
    uint64_t extentStart = 0;   // where the extent begins in the content
    // With extents of 100 and 50 bytes, position 120 skips the first and starts 20 bytes into the
    // second. A request that crosses a boundary goes on at the start of the next extent.
    for (const ByteExtent& extent : find.m_extents) {
        if (done == bytes)
            break;
        const uint64_t extentEnd = extentStart + extent.length;
        const uint64_t at = position + done;
        if (at < extentEnd) {
            const uint64_t inside = at - extentStart;
            const size_t want = static_cast<size_t>(std::min<uint64_t>(bytes - done, extent.length - inside));
            size_t got = want;
            if (extent.isHole)
                std::memset(buffer + done, 0, want);
            else if (driver) {
                // Unreadable sectors come back as zeros, as in a saved copy.
                uint64_t unreadable = 0;
                if (!driver->ReadDeviceBytesSalvaging(extent.offset + inside, buffer + done, want, unreadable))
                    got = 0;
            } else
                got = 0;
            // Only bytes placed without a gap are counted, so a failed read ends the copy here
            // instead of continuing with a later extent.
            done += got;
            if (got < want)
                break;   // the content ends before what cannot be read
        }
        extentStart = extentEnd;
    }
    return done;
}
