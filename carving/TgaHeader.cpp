#include "carving/TgaHeader.h"

#include <cstring>

#include "carving/ByteOrder.h"

namespace {

bool IsColourDepth(uint8_t bits)
{
    return bits == 15 || bits == 16 || bits == 24 || bits == 32;
}

// The image type without its run-length flag, or 0 for an unknown type.
uint8_t ImageKind(uint8_t imageType)
{
    switch (imageType) {
    case 1: case 2: case 3: return imageType;
    case 9: case 10: case 11: return imageType & ~CTgaHeader::TYPE_RLE_FLAG;
    default: return 0;
    }
}

// The rule on the colour-map fields, from the first 8 bytes.
bool ColourMapFits(uint8_t mapType, uint8_t kind, uint16_t mapFirst, uint16_t mapLength, uint8_t mapBits)
{
    if (kind == 0)
        return false;
    if (mapType == 1)
        return mapLength != 0 && IsColourDepth(mapBits);
    // Without a map its fields are zero; some writers still give an entry size.
    return mapType == 0 && kind != CTgaHeader::TYPE_MAPPED && mapFirst == 0 && mapLength == 0 &&
           (mapBits == 0 || IsColourDepth(mapBits));
}

} // namespace

bool CTgaHeader::Parse(const uint8_t* header)
{
    idLength = header[0];
    mapType = header[1];
    kind = ImageKind(header[2]);
    encoded = header[2] & TYPE_RLE_FLAG;
    mapFirst = ReadLE16(header + 3);
    mapLength = ReadLE16(header + 5);
    mapBits = header[7];
    width = ReadLE16(header + 12);
    height = ReadLE16(header + 14);
    bitsPerPixel = header[16];
    descriptor = header[17];

    if (!ColourMapFits(mapType, kind, mapFirst, mapLength, mapBits))
        return false;
    if (width == 0 || height == 0 || (descriptor & 0xC0) != 0)
        return false;
    switch (kind) {
    case TYPE_MAPPED:
        // Every entry of the map must be one an index of that size can name.
        return (bitsPerPixel == 8 || bitsPerPixel == 16) &&
               uint32_t{mapFirst} + mapLength <= (1u << bitsPerPixel);
    case TYPE_TRUE_COLOUR:
        return IsColourDepth(bitsPerPixel);
    default:   // grey, with or without alpha
        return bitsPerPixel == 8 || bitsPerPixel == 16;
    }
}

bool IsTgaSignature(const uint8_t* header)
{
    // Runs for nearly every unit that begins with no other signature; most fail here.
    if (header[1] > 1)
        return false;
    return ColourMapFits(header[1], ImageKind(header[2]), ReadLE16(header + 3), ReadLE16(header + 5), header[7]);
}

bool IsTgaFooter(const uint8_t* footer)
{
    return std::memcmp(footer + 8, kTgaFooterSignature, sizeof kTgaFooterSignature) == 0;
}
