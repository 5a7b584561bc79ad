/*
 * Checks the signature first, then decodes the big-endian fields and accepts or rejects them by
 * value.
 */
#include "carving/PsdHeader.h"

#include "carving/ByteOrder.h"

namespace {

bool IsKnownColourMode(uint16_t mode)
{
    // The accepted values skip 5 and 6, so a range test would not do.
    switch (mode) {
    case CPsdHeader::MODE_BITMAP:
    case CPsdHeader::MODE_GRAYSCALE:
    case CPsdHeader::MODE_INDEXED:
    case CPsdHeader::MODE_RGB:
    case CPsdHeader::MODE_CMYK:
    case CPsdHeader::MODE_MULTICHANNEL:
    case CPsdHeader::MODE_DUOTONE:
    case CPsdHeader::MODE_LAB:
        return true;
    default:
        return false;
    }
}

}  // namespace

bool CPsdHeader::Parse(const uint8_t* header)
{
    if (ReadBE32(header) != FourCC('8', 'B', 'P', 'S') || ReadBE32(header + 6) != 0)
        return false;
    // Stored before the limits are tested: a false result below leaves the rejected values in the
    // fields.
    version = ReadBE16(header + 4);
    channels = ReadBE16(header + 12);
    height = ReadBE32(header + 14);
    width = ReadBE32(header + 18);
    depth = ReadBE16(header + 22);
    mode = ReadBE16(header + 24);
    // At these limits RowBytes() gives at most (30000 * 16 + 7) / 8 = 60000.
    return channels <= MAX_CHANNELS && height <= MAX_SIDE && width <= MAX_SIDE &&
           (depth == 1 || depth == 8 || depth == 16) && IsKnownColourMode(mode);
}
