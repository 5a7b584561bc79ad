/*
 * Checks the range first, then hands a fully aligned request straight to the callback; any other
 * goes through a temporary buffer of whole sectors.
 */
#include "platform/SectorAlignedRead.h"

#include <cstring>

#include "platform/AlignedBuffer.h"

namespace {

bool IsAligned(uint64_t value, uint32_t alignment)
{
    return alignment <= 1 || value % alignment == 0;
}

} // namespace

bool ReadSectorAligned(uint64_t offset, void* buffer, size_t bytes, uint32_t sectorSize, uint64_t deviceSize,
                       const std::function<bool(uint64_t, uint8_t*, size_t)>& readAligned)
{
    if (bytes == 0)
        return true;
    // Comparing with deviceSize - offset avoids the overflow that offset + bytes could hit.
    if (sectorSize == 0 || sectorSize > BUFFER_ALIGNMENT || offset > deviceSize || bytes > deviceSize - offset)
        return false;
    if (IsAligned(offset, sectorSize) && IsAligned(bytes, sectorSize) &&
        IsAligned(reinterpret_cast<uintptr_t>(buffer), sectorSize))
        return readAligned(offset, static_cast<uint8_t*>(buffer), bytes);
    // The whole sectors around the request, into an aligned buffer.
    const uint64_t start = offset - offset % sectorSize;
    const uint64_t end = offset + bytes;
    // With 512-byte sectors, 100 bytes at 700 end at 800, rounded up to 1024; one sector is read
    // from 512 and copied from byte 188.
    const uint64_t alignedEnd = IsAligned(end, sectorSize) ? end : end + (sectorSize - end % sectorSize);
    AlignedBytes bounce(static_cast<size_t>(alignedEnd - start));
    if (!readAligned(start, bounce.data(), bounce.size()))
        return false;
    std::memcpy(buffer, bounce.data() + (offset - start), bytes);
    return true;
}
