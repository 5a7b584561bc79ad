#include "carving/TgaHeader.h"

#include <cstring>

#include "carving/ByteOrder.h"

namespace {

enum : uint8_t {
    TGA_MAPPED = 1,
    TGA_TRUE_COLOUR = 2,
    TGA_GREY = 3,
    TGA_RUN_LENGTH = 8,
};

bool IsColourEntrySize(uint8_t bits)
{
    return bits == 15 || bits == 16 || bits == 24 || bits == 32;
}

// The image type without its run-length flag, or 0 for an unknown type.
uint8_t ImageKind(uint8_t imageType)
{
    switch (imageType) {
    case 1: case 2: case 3: return imageType;
    case 9: case 10: case 11: return imageType & ~TGA_RUN_LENGTH;
    default: return 0;
    }
}

// The rule on the colour-map fields, from the first 8 bytes.
bool ColourMapFits(uint8_t mapType, uint8_t kind, uint16_t mapFirst, uint16_t mapLength, uint8_t mapBits)
{
    if (kind == 0)
        return false;
    if (mapType == 1)
        return mapLength != 0 && IsColourEntrySize(mapBits);
    // Without a map its fields are zero; some writers still give an entry size.
    return mapType == 0 && kind != TGA_MAPPED && mapFirst == 0 && mapLength == 0 &&
           (mapBits == 0 || IsColourEntrySize(mapBits));
}

} // namespace

CTgaHeader CTgaHeader::Read(const uint8_t* bytes)
{
    CTgaHeader h;
    h.idLength = bytes[0];
    h.mapType = bytes[1];
    h.imageType = bytes[2];
    h.mapFirst = ReadLE16(bytes + 3);
    h.mapLength = ReadLE16(bytes + 5);
    h.mapBits = bytes[7];
    h.width = ReadLE16(bytes + 12);
    h.height = ReadLE16(bytes + 14);
    h.bitsPerPixel = bytes[16];
    h.descriptor = bytes[17];
    return h;
}

bool CTgaHeader::IsPlausible() const
{
    const uint8_t kind = ImageKind(imageType);
    if (!ColourMapFits(mapType, kind, mapFirst, mapLength, mapBits))
        return false;
    if (width == 0 || height == 0 || (descriptor & 0xC0) != 0)
        return false;
    switch (kind) {
    case TGA_MAPPED:
        // Every entry of the map must be one an index of that size can name.
        return (bitsPerPixel == 8 || bitsPerPixel == 16) &&
               uint32_t{mapFirst} + mapLength <= (1u << bitsPerPixel);
    case TGA_TRUE_COLOUR:
        return IsColourEntrySize(bitsPerPixel);
    default:   // grey, with or without alpha
        return bitsPerPixel == 8 || bitsPerPixel == 16;
    }
}

uint64_t CTgaHeader::ImageDataOffset() const
{
    const uint64_t mapBytes = mapType == 1 ? uint64_t{mapLength} * ((mapBits + 7u) / 8u) : 0;
    return kBytes + idLength + mapBytes;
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
