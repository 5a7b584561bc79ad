/*
 * Checks a PCX header in two stages and derives the picture's dimensions. The signature test reads
 * only bytes 0 to 11 and can run alone; Parse runs it first, then fills the fields and applies the
 * remaining rules. Those fields may already be set when Parse returns false, so they count only
 * after true.
 */
#include "carving/PcxHeader.h"

#include "carving/ByteOrder.h"

namespace {

constexpr uint8_t PCX_MANUFACTURER = 0x0A;
constexpr uint8_t PCX_RUN_LENGTH = 1;

bool IsKnownVersion(uint8_t version)
{
    return version == 0 || version == 2 || version == 3 || version == 4 || version == 5;
}

bool IsValidDepth(uint8_t bitsPerPixel)
{
    return bitsPerPixel == 1 || bitsPerPixel == 2 || bitsPerPixel == 4 || bitsPerPixel == 8;
}

}  // namespace

bool LooksLikePcxHeader(const uint8_t* header)
{
    if (header[0] != PCX_MANUFACTURER || !IsKnownVersion(header[1]) || header[2] != PCX_RUN_LENGTH ||
        !IsValidDepth(header[3]))
        return false;
    const uint16_t xMin = ReadLE16(header + 4);
    const uint16_t yMin = ReadLE16(header + 6);
    const uint16_t xMax = ReadLE16(header + 8);
    const uint16_t yMax = ReadLE16(header + 10);
    // Ordering is tested first so the unsigned differences cannot wrap. The window is inclusive: 0
    // to 16383 is 16384 pixels and passes.
    return xMax >= xMin && yMax >= yMin && uint32_t{xMax} - xMin < CPcxHeader::MAX_SIDE &&
           uint32_t{yMax} - yMin < CPcxHeader::MAX_SIDE;
}

bool CPcxHeader::Parse(const uint8_t* header)
{
    if (!LooksLikePcxHeader(header))
        return false;
    version = header[1];
    bitsPerPixel = header[3];
    // Both edges belong to the window, so 0 to 639 gives 640.
    width = uint32_t{ReadLE16(header + 8)} - ReadLE16(header + 4) + 1;
    height = uint32_t{ReadLE16(header + 10)} - ReadLE16(header + 6) + 1;
    planes = header[65];
    bytesPerLine = ReadLE16(header + 66);
    paletteInfo = ReadLE16(header + 68);
    if (header[64] != 0 || planes < 1 || planes > 4 || paletteInfo > 2)
        return false;
    // A scan line must hold the window's width.
    return bytesPerLine != 0 && uint64_t{bytesPerLine} * 8 >= uint64_t{width} * bitsPerPixel;
}
