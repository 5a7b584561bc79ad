// Truevision TGA: the 18-byte header, read once for the length walker and the picture
// decoder alike, with the rules both apply.
//
// Little-endian:
//   0  1  length of the image ID that follows the header
//   1  1  colour map type (0 none, 1 present)
//   2  1  image type: 1 mapped, 2 true colour, 3 grayscale; +8 run-length encoded
//   3  2  first colour map index
//   5  2  colour map length (entries)
//   7  1  colour map entry size in bits (15, 16, 24, 32)
//   8  4  x and y origin (not used)
//  12  2  width
//  14  2  height
//  16  1  bits per pixel
//  17  1  descriptor: bits 0-3 alpha bits, bit 4 right-to-left, bit 5 top-to-bottom,
//         bits 6-7 interleaving (0: none)
// Then the image ID, the colour map, and the pixels. A run-length packet is a byte whose
// low seven bits plus one count pixels: with the top bit set one pixel repeated, else
// that many stored pixels. Version 2 files end with a footer whose last 18 bytes are
// "TRUEVISION-XFILE." and a zero byte.
#pragma once

#include <cstdint>

struct CTgaHeader {
    static constexpr uint32_t BYTES = 18;

    enum : uint8_t {
        TYPE_MAPPED = 1,
        TYPE_TRUE_COLOUR = 2,
        TYPE_GRAYSCALE = 3,
        TYPE_RLE_FLAG = 8,
    };

    uint8_t idLength = 0;
    uint8_t mapType = 0;
    uint8_t kind = 0;            // the image type without the run-length flag
    bool encoded = false;        // run-length packets
    uint16_t mapFirst = 0;
    uint16_t mapLength = 0;
    uint8_t mapBits = 0;
    uint16_t width = 0;
    uint16_t height = 0;
    uint8_t bitsPerPixel = 0;
    uint8_t descriptor = 0;

    // Reads the first BYTES bytes of a file; false unless the picture has a size, is not
    // interleaved, and its type, depth and colour map fit together: a mapped picture has
    // 8-bit indices into a map of 15 to 32-bit entries that ends by index 255, a true-
    // colour one 15, 16, 24 or 32 bits, a grayscale one 8 bits.
    bool Parse(const uint8_t* header);

    uint32_t PixelBytes() const { return (uint32_t{bitsPerPixel} + 7) / 8; }
    uint32_t MapEntryBytes() const { return (uint32_t{mapBits} + 7) / 8; }
    // Where the pixels start: after the header, the image ID and the colour map.
    uint32_t PixelDataOffset() const { return BYTES + idLength + (mapType ? MapEntryBytes() * mapLength : 0); }
    bool RightToLeft() const { return descriptor & 0x10; }
    bool TopToBottom() const { return descriptor & 0x20; }
    bool HasAlpha() const { return kind == TYPE_TRUE_COLOUR && bitsPerPixel == 32 && (descriptor & 0x0F) != 0; }
};
