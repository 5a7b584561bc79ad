// ZSoft Paintbrush (PCX): recognising the 128-byte header and measuring the
// run-length coded picture that follows it.
//
// Header (little-endian):
//   0  1  manufacturer, always 0x0A          1  1  version: 0, 2, 3, 4 or 5
//   2  1  encoding, 1 = run-length           3  1  bits per pixel per plane: 1, 2, 4, 8
//   4  8  window xmin, ymin, xmax, ymax (inclusive)
//   16 48 16-colour palette                  64 1  reserved, 0
//   65 1  colour planes                      66 2  bytes per scan line of one plane
//   68 2  palette information (1 colour, 2 grey; 0 in files older than version 4)
// Picture data: lines x planes x bytes per line, run-length coded. A byte with both top
// bits set is a run count (low six bits) for the byte after it. Version 5 files of
// 8 bits in one plane end with 0x0C and a 256-colour palette of 768 bytes.
#include <string>

#include "carving/WalkSupport.h"

namespace {

constexpr uint8_t PCX_MANUFACTURER = 0x0A;
constexpr uint8_t PCX_RUN_LENGTH = 1;
constexpr uint32_t PCX_HEADER_BYTES = 128;
constexpr uint32_t PCX_MAX_DIMENSION = 16384;
constexpr uint8_t PCX_PALETTE_MARKER = 0x0C;
constexpr uint32_t PCX_PALETTE_BYTES = 1 + 768;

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
    return xMax >= xMin && yMax >= yMin && uint32_t{xMax} - xMin < PCX_MAX_DIMENSION &&
           uint32_t{yMax} - yMin < PCX_MAX_DIMENSION;
}

bool MeasurePcx(CCarvingCursor& cursor, uint32_t unit, const uint8_t* header, uint32_t& size, FileTypeCode&)
{
    if (!LooksLikePcxHeader(header))
        return false;
    const uint8_t version = header[1];
    const uint8_t bitsPerPixel = header[3];
    const uint32_t width = uint32_t{ReadLE16(header + 8)} - ReadLE16(header + 4) + 1;
    const uint32_t lines = uint32_t{ReadLE16(header + 10)} - ReadLE16(header + 6) + 1;
    const uint8_t reserved = header[64];
    const uint8_t planes = header[65];
    const uint32_t bytesPerLine = ReadLE16(header + 66);
    const uint16_t paletteInfo = ReadLE16(header + 68);
    if (reserved != 0 || planes < 1 || planes > 4 || paletteInfo > 2)
        return false;
    // A scan line must hold the window's width.
    if (bytesPerLine == 0 || uint64_t{bytesPerLine} * 8 < uint64_t{width} * bitsPerPixel)
        return false;

    if (!cursor.SeekUnit(unit) || cursor.SkipBytes(PCX_HEADER_BYTES) < 0)
        return false;
    CRunningSize measured(PCX_HEADER_BYTES);
    uint64_t left = uint64_t{lines} * bytesPerLine * planes;
    while (left > 0) {
        uint8_t code = 0;
        if (!CursorByte(cursor, code) || !measured.Add(1))
            return false;
        if ((code & 0xC0) == 0xC0) {
            uint8_t value = 0;
            if (!CursorByte(cursor, value) || !measured.Add(1))
                return false;
            const uint32_t run = code & 0x3F;
            if (run > left)
                return false;
            left -= run;
        } else {
            --left;
        }
    }

    // The 256-colour palette belongs to the file: a saved copy without it shows wrong
    // colours.
    uint8_t marker = 0;
    if (version == 5 && bitsPerPixel == 8 && planes == 1 && CursorByte(cursor, marker) &&
        marker == PCX_PALETTE_MARKER)
        measured.Add(PCX_PALETTE_BYTES);
    return measured.Deliver(size);
}
