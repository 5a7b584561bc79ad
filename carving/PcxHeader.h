// ZSoft Paintbrush (PCX): the 128-byte header, read once for the length walker and the
// picture decoder alike, with the rules both apply.
//
// Header (little-endian):
//   0  1  manufacturer, always 0x0A          1  1  version: 0, 2, 3, 4 or 5
//   2  1  encoding, 1 = run-length           3  1  bits per pixel per plane: 1, 2, 4, 8
//   4  8  window xmin, ymin, xmax, ymax (inclusive)
//   16 48 16-colour palette (RGB triples)    64 1  reserved, 0
//   65 1  colour planes                      66 2  bytes per scan line of one plane
//   68 2  palette information (1 colour, 2 grey; 0 in files older than version 4)
// Picture data: lines x planes x bytes per line, run-length coded. A byte with both top
// bits set is a run count (low six bits, 0 meaning no byte at all) for the byte after
// it. Version 5 files of 8 bits in one plane end with 0x0C and a 256-colour palette of
// 768 bytes.
#pragma once

#include <cstdint>

struct CPcxHeader {
    static constexpr uint32_t BYTES = 128;
    static constexpr uint32_t MAX_SIDE = 16384;
    static constexpr uint8_t PALETTE_MARKER = 0x0C;
    static constexpr uint32_t TAIL_PALETTE_BYTES = 1 + 768;
    static constexpr uint32_t EGA_PALETTE_OFFSET = 16;

    uint8_t version = 0;
    uint8_t bitsPerPixel = 0;
    uint8_t planes = 0;
    uint32_t width = 0;
    uint32_t height = 0;
    uint32_t bytesPerLine = 0;   // of one plane
    uint16_t paletteInfo = 0;

    // Reads the first BYTES bytes of a file; false when any rule fails: the signature
    // (LooksLikePcxHeader), the reserved byte, 1 to 4 planes, the palette information,
    // and a scan line long enough for the window's width.
    bool Parse(const uint8_t* header);

    // Decoded bytes of one scan line, all planes.
    uint32_t LineBytes() const { return bytesPerLine * planes; }
    // Whether a 256-colour palette may follow the picture data.
    bool MayHaveTailPalette() const { return bitsPerPixel == 8 && planes == 1; }
};

// The signature part of the rules (bytes 0 to 11: manufacturer, version, run-length
// encoding, bits per pixel, a window of at most MAX_SIDE on each side). The signature
// test runs it on every unit; CPcxHeader::Parse runs it first.
bool LooksLikePcxHeader(const uint8_t* header);
