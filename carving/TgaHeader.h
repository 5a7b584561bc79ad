// Truevision TGA: the 18-byte header, read once for the length walker and the picture
// decoder alike, with the test that tells a real one from chance bytes.
//
// Little-endian:
//   0  1  length of the image ID that follows the header
//   1  1  colour map type (0 none, 1 present)
//   2  1  image type: 1 colour-mapped, 2 true colour, 3 grey; +8 run-length encoded
//   3  2  first colour map index
//   5  2  colour map length (entries)
//   7  1  colour map entry size in bits (15, 16, 24, 32)
//   8  4  x and y origin (not used)
//  12  2  width
//  14  2  height
//  16  1  bits per pixel
//  17  1  descriptor: bits 0-3 alpha bits, bit 4 right-to-left, bit 5 top-to-bottom,
//         bits 6-7 reserved (0)
// Then the image ID, the colour map, and the pixels. A run-length packet is a byte whose
// low seven bits plus one count pixels: with the top bit set one pixel repeated, else
// that many stored pixels; a packet may run on over the end of a row. A version 2 file
// may follow the pixels with an extension area (495 bytes, beginning with that size as a
// 16-bit value) and ends with a 26-byte footer: extension area offset (4), developer
// directory offset (4) and "TRUEVISION-XFILE." with a zero byte.
#pragma once

#include <cstdint>

struct CTgaHeader {
    static constexpr uint32_t BYTES = 18;
    static constexpr uint32_t EXTENSION_AREA_BYTES = 495;
    static constexpr uint32_t FOOTER_BYTES = 26;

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

    // Reads the first BYTES bytes of a file; false unless the fields describe a picture a
    // reader would draw: a known image type, colour-map fields that fit the type (a mapped
    // picture has a map of 15 to 32-bit entries that its 8- or 16-bit indices can all
    // name; without a map its fields are zero), true colour of 15, 16, 24 or 32 bits, grey
    // of 8 or 16 (with alpha), a non-empty picture and the reserved bits clear.
    bool Parse(const uint8_t* header);

    uint32_t PixelBytes() const { return (uint32_t{bitsPerPixel} + 7) / 8; }
    uint32_t MapEntryBytes() const { return (uint32_t{mapBits} + 7) / 8; }
    uint64_t PixelCount() const { return uint64_t{width} * height; }
    // Where the pixels start: after the header, the image ID and the colour map.
    uint64_t PixelDataOffset() const { return BYTES + idLength + (mapType ? uint64_t{MapEntryBytes()} * mapLength : 0); }
    bool RightToLeft() const { return descriptor & 0x10; }
    bool TopToBottom() const { return descriptor & 0x20; }
    bool HasAlpha() const { return kind == TYPE_TRUE_COLOUR && bitsPerPixel == 32 && (descriptor & 0x0F) != 0; }
};

// The part of CTgaHeader::Parse that the first 12 bytes decide (everything but the
// picture's size, pixel size and descriptor): the signature test's rule for Targa files
// that begin with an image ID or a colour map.
bool IsTgaSignature(const uint8_t* header);

// The last 18 bytes of a version 2 footer.
inline constexpr uint8_t kTgaFooterSignature[18] = {'T', 'R', 'U', 'E', 'V', 'I', 'S', 'I', 'O',
                                                    'N', '-', 'X', 'F', 'I', 'L', 'E', '.', 0};

// Whether FOOTER_BYTES bytes are a version 2 footer.
bool IsTgaFooter(const uint8_t* footer);
