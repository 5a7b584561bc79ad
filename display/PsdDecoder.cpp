#include "display/PsdDecoder.h"

#include <string_view>
#include <vector>

#include "display/ByteFields.h"

namespace {

// File header, 26 bytes, all big-endian:
//   0  4  signature "8BPS"
//   4  2  version, 1 (2 is the large-document format, not read here)
//   6  6  reserved
//  12  2  channels (1 .. 56)
//  14  4  height
//  18  4  width
//  22  2  bits per channel (1, 8, 16, 32)
//  24  2  colour mode
// Then three sections that each start with a BE32 length: colour mode data (the
// palette of indexed files), image resources, layer and mask information. Then the
// composite: BE16 compression (0 raw, 1 PackBits) and the planes one after another;
// PackBits data starts with a BE16 byte count per row of every plane.
constexpr size_t kHeaderSize = 26;
constexpr uint32_t kMaxSide = 30000;
constexpr uint64_t kMaxPixels = uint64_t(100) << 20;   // keeps one picture under 400 MB

enum : uint16_t {
    MODE_GRAYSCALE = 1,
    MODE_INDEXED = 2,
    MODE_RGB = 3,
    MODE_CMYK = 4,
    MODE_DUOTONE = 8,
};

enum : uint16_t {
    COMPRESSION_RAW = 0,
    COMPRESSION_PACKBITS = 1,
};

// PackBits: a count byte n, then n + 1 literal bytes (n < 128) or one byte repeated
// 257 - n times (n > 128); 128 is a no-op.
bool UnpackBits(CByteCursor& in, size_t packedBytes, uint8_t* out, size_t outBytes)
{
    if (!in.Has(packedBytes))
        return false;
    CByteCursor row(in.Here(), packedBytes);
    in.Skip(packedBytes);
    size_t written = 0;
    while (written < outBytes) {
        uint8_t count;
        if (!row.ReadByte(count))
            return false;
        if (count < 128) {
            const size_t literal = size_t(count) + 1;
            if (!row.Has(literal) || written + literal > outBytes)
                return false;
            std::copy(row.Here(), row.Here() + literal, out + written);
            row.Skip(literal);
            written += literal;
        } else if (count > 128) {
            const size_t repeat = 257 - size_t(count);
            uint8_t value;
            if (!row.ReadByte(value) || written + repeat > outBytes)
                return false;
            std::fill(out + written, out + written + repeat, value);
            written += repeat;
        }
    }
    return true;
}

// Where plane p (R, G, B, then K) lives in the bytes of a 32-bit pixel 0xAARRGGBB.
int ChannelByte(int plane)
{
#if Q_BYTE_ORDER == Q_BIG_ENDIAN
    return plane < 3 ? plane + 1 : 0;
#else
    return plane < 3 ? 2 - plane : 3;
#endif
}

bool SkipSection(CByteCursor& in)
{
    uint32_t length;
    return in.ReadBE32(length) && in.Skip(length);
}

} // namespace

QImage DecodePsdComposite(const uint8_t* data, size_t size)
{
    if (!data || size < kHeaderSize || std::string_view(reinterpret_cast<const char*>(data), 4) != "8BPS" ||
        ReadBE16(data + 4) != 1)
        return {};
    const uint16_t channels = ReadBE16(data + 12);
    const uint32_t height = ReadBE32(data + 14);
    const uint32_t width = ReadBE32(data + 18);
    const uint16_t depth = ReadBE16(data + 22);
    const uint16_t mode = ReadBE16(data + 24);
    if (channels < 1 || channels > 56 || width == 0 || height == 0 || width > kMaxSide || height > kMaxSide)
        return {};
    if (uint64_t(width) * height > kMaxPixels)
        return {};
    if (depth != 8 && depth != 16)
        return {};

    int colourPlanes;
    switch (mode) {
    case MODE_GRAYSCALE:
    case MODE_DUOTONE:
    case MODE_INDEXED:
        colourPlanes = 1;
        break;
    case MODE_RGB:
        colourPlanes = 3;
        break;
    case MODE_CMYK:
        colourPlanes = 4;
        break;
    default:
        return {};
    }
    if (channels < colourPlanes)
        return {};

    CByteCursor in(data, size);
    in.Seek(kHeaderSize);
    uint32_t modeDataLength;
    if (!in.ReadBE32(modeDataLength) || !in.Has(modeDataLength))
        return {};
    const uint8_t* palette = in.Here();
    if (mode == MODE_INDEXED && modeDataLength < 768)
        return {};
    in.Skip(modeDataLength);
    if (!SkipSection(in) || !SkipSection(in))
        return {};

    uint16_t compression;
    if (!in.ReadBE16(compression) || (compression != COMPRESSION_RAW && compression != COMPRESSION_PACKBITS))
        return {};

    const size_t sampleBytes = depth / 8;
    const size_t rowBytes = size_t(width) * sampleBytes;
    std::vector<uint16_t> rowLengths;
    if (compression == COMPRESSION_PACKBITS) {
        // The table covers every plane of the file, also the ones not drawn.
        rowLengths.resize(size_t(channels) * height);
        for (auto& length : rowLengths)
            if (!in.ReadBE16(length))
                return {};
    }

    // PackBits gives at most 128 bytes for 2: more claimed than the bytes could hold
    // means damage (and no allocation for it).
    const uint64_t planeBytes = uint64_t(rowBytes) * height * uint64_t(colourPlanes);
    if (planeBytes > uint64_t(in.Remaining()) * (compression == COMPRESSION_RAW ? 1 : 64))
        return {};

    // Each plane goes straight into its byte of the picture: 16-bit samples keep their
    // high byte; CMYK is gathered first (K in the fourth byte) and converted after.
    QImage image;
    if (mode == MODE_RGB || mode == MODE_CMYK) {
        image = QImage(int(width), int(height), QImage::Format_RGB32);
        image.fill(0xFFFFFFFFu);
    } else if (mode == MODE_INDEXED) {
        image = QImage(int(width), int(height), QImage::Format_Indexed8);
        QList<QRgb> table;
        for (int i = 0; i < 256; ++i)
            table.append(qRgb(palette[i], palette[256 + i], palette[512 + i]));
        image.setColorTable(table);
    } else {
        image = QImage(int(width), int(height), QImage::Format_Grayscale8);
    }
    if (image.isNull())
        return {};

    const bool wide = image.depth() == 32;
    std::vector<uint8_t> row(rowBytes);
    for (int p = 0; p < colourPlanes; ++p) {
        const int byteInPixel = ChannelByte(p);
        for (uint32_t y = 0; y < height; ++y) {
            if (compression == COMPRESSION_PACKBITS) {
                if (!UnpackBits(in, rowLengths[size_t(p) * height + y], row.data(), rowBytes))
                    return {};
            } else {
                if (!in.Has(rowBytes))
                    return {};
                std::copy(in.Here(), in.Here() + rowBytes, row.begin());
                in.Skip(rowBytes);
            }
            uchar* out = image.scanLine(int(y));
            if (wide) {
                for (uint32_t x = 0; x < width; ++x)
                    out[4 * x + byteInPixel] = row[x * sampleBytes];
            } else {
                for (uint32_t x = 0; x < width; ++x)
                    out[x] = row[x * sampleBytes];
            }
        }
    }

    if (mode == MODE_CMYK) {
        // Photoshop stores the inks inverted (255 is no ink), so each colour is the
        // inverted ink scaled by the inverted black.
        for (uint32_t y = 0; y < height; ++y) {
            auto* pixels = reinterpret_cast<QRgb*>(image.scanLine(int(y)));
            for (uint32_t x = 0; x < width; ++x) {
                const QRgb v = pixels[x];
                const int k = qAlpha(v);
                pixels[x] = qRgb(qRed(v) * k / 255, qGreen(v) * k / 255, qBlue(v) * k / 255);
            }
        }
    }
    return image;
}
