// The Targa header: its layout, and the test that tells a real one from chance bytes.
#pragma once

#include <cstdint>

// The 18-byte header, little-endian:
//   0  1  ID length: bytes of image ID that follow the header
//   1  1  colour map type: 0 none, 1 present
//   2  1  image type: 1 colour-mapped, 2 true colour, 3 grey; 9, 10, 11 the same run-length encoded
//   3  2  first colour map entry
//   5  2  colour map length (entries)
//   7  1  colour map entry size in bits: 15, 16, 24 or 32
//   8  4  x and y origin
//  12  2  width
//  14  2  height
//  16  1  bits per pixel
//  17  1  descriptor: bits 0-3 alpha bits, bit 4 right-to-left, bit 5 top-to-bottom,
//         bits 6-7 reserved (0)
// Then the image ID, the colour map and the image data. A version 2 file may follow them
// with an extension area (495 bytes, beginning with that size as a 16-bit value) and ends
// with a 26-byte footer: extension area offset (4), developer directory offset (4) and
// "TRUEVISION-XFILE." with a zero byte.
struct CTgaHeader {
    static constexpr uint32_t kBytes = 18;
    static constexpr uint32_t kExtensionAreaBytes = 495;
    static constexpr uint32_t kFooterBytes = 26;

    uint8_t idLength = 0;
    uint8_t mapType = 0;
    uint8_t imageType = 0;
    uint16_t mapFirst = 0;
    uint16_t mapLength = 0;
    uint8_t mapBits = 0;
    uint16_t width = 0;
    uint16_t height = 0;
    uint8_t bitsPerPixel = 0;
    uint8_t descriptor = 0;

    // The fields of the first 18 bytes.
    static CTgaHeader Read(const uint8_t* bytes);

    // Whether the fields describe a picture a reader would draw: a known image type,
    // colour-map fields that fit the type, a pixel size the type allows, a non-empty
    // picture and the descriptor's reserved bits clear.
    bool IsPlausible() const;

    bool IsRunLength() const { return imageType >= 9; }
    uint32_t PixelBytes() const { return (bitsPerPixel + 7u) / 8u; }
    uint64_t PixelCount() const { return uint64_t{width} * height; }
    // Where the image data begin: after the header, the image ID and the colour map.
    uint64_t ImageDataOffset() const;
};

// The part of CTgaHeader::IsPlausible that the first 12 bytes decide (everything but the
// picture's size, pixel size and descriptor): the signature test's rule for Targa files
// that begin with an image ID or a colour map.
bool IsTgaSignature(const uint8_t* header);

// The last 18 bytes of a version 2 footer.
inline constexpr uint8_t kTgaFooterSignature[18] = {'T', 'R', 'U', 'E', 'V', 'I', 'S', 'I', 'O',
                                                    'N', '-', 'X', 'F', 'I', 'L', 'E', '.', 0};

// Whether 26 bytes are a version 2 footer.
bool IsTgaFooter(const uint8_t* footer);
