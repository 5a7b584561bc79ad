// Photoshop document (PSD): the 26-byte file header, read once for the length walker and
// the decoder of the merged picture, with the rules both apply.
//
// Big-endian:
//   0  4  "8BPS"          4  2  version (1; 2 is the large-document format)
//   6  6  reserved, 0    12  2  channels     14  4  height      18  4  width
//  22  2  bits per channel                   24  2  colour mode
//  26     colour mode data, image resources, layer and mask information: each a 32-bit
//         length and that many bytes; then the merged picture: a 16-bit compression
//         (0 raw, 1 PackBits) and each channel's plane in turn. PackBits data starts with
//         a 16-bit byte count for every row of every channel.
#pragma once

#include <cstdint>

struct CPsdHeader {
    static constexpr uint32_t BYTES = 26;
    static constexpr uint16_t MAX_CHANNELS = 24;
    static constexpr uint32_t MAX_SIDE = 30000;

    enum : uint16_t {
        MODE_BITMAP = 0,
        MODE_GRAYSCALE = 1,
        MODE_INDEXED = 2,
        MODE_RGB = 3,
        MODE_CMYK = 4,
        MODE_MULTICHANNEL = 7,
        MODE_DUOTONE = 8,
        MODE_LAB = 9,
    };
    enum : uint16_t {
        COMPRESSION_RAW = 0,
        COMPRESSION_PACKBITS = 1,
    };

    uint16_t version = 0;
    uint16_t channels = 0;
    uint32_t height = 0;
    uint32_t width = 0;
    uint16_t depth = 0;
    uint16_t mode = 0;

    // Reads the first BYTES bytes of a file; false when the signature or the first four
    // reserved bytes are wrong, or a field is beyond what Photoshop writes: more than
    // MAX_CHANNELS channels, a side over MAX_SIDE, a depth other than 1, 8 or 16 bits, or
    // an unknown colour mode.
    bool Parse(const uint8_t* header);

    // Bytes of one row of one channel (rows are whole bytes: 1-bit rows round up).
    uint64_t RowBytes() const { return (uint64_t{width} * depth + 7) / 8; }
};
