#include "carving/TgaHeader.h"

#include "carving/ByteOrder.h"

namespace {

bool IsColourDepth(uint8_t bits)
{
    return bits == 15 || bits == 16 || bits == 24 || bits == 32;
}

}  // namespace

bool CTgaHeader::Parse(const uint8_t* header)
{
    idLength = header[0];
    mapType = header[1];
    kind = header[2] & ~TYPE_RLE_FLAG;
    encoded = header[2] & TYPE_RLE_FLAG;
    mapFirst = ReadLE16(header + 3);
    mapLength = ReadLE16(header + 5);
    mapBits = header[7];
    width = ReadLE16(header + 12);
    height = ReadLE16(header + 14);
    bitsPerPixel = header[16];
    descriptor = header[17];

    if (width == 0 || height == 0 || mapType > 1 || (descriptor & 0xC0))
        return false;
    switch (kind) {
    case TYPE_MAPPED:
        return mapType == 1 && bitsPerPixel == 8 && mapLength > 0 && uint32_t{mapFirst} + mapLength <= 256 &&
               IsColourDepth(mapBits);
    case TYPE_TRUE_COLOUR:
        return IsColourDepth(bitsPerPixel);
    case TYPE_GRAYSCALE:
        return bitsPerPixel == 8;
    default:
        return false;
    }
}
