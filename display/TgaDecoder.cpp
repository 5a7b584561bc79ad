#include "display/TgaDecoder.h"

#include <vector>

#include "display/ByteFields.h"

namespace {

// The 18-byte header, little-endian:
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
//  17  1  descriptor: bits 0-3 alpha bits, bit 4 right-to-left, bit 5 top-to-bottom
// Then the image ID, the colour map, and the pixels.
constexpr size_t kHeaderSize = 18;

enum : uint8_t {
    TYPE_MAPPED = 1,
    TYPE_TRUE_COLOUR = 2,
    TYPE_GRAYSCALE = 3,
    TYPE_RLE_FLAG = 8,
};

// One pixel of 15/16, 24 or 32 bits, stored little-endian (B, G, R, A).
QRgb ColourAt(const uint8_t* p, int bits, bool useAlpha)
{
    switch (bits) {
    case 15:
    case 16: {
        const uint16_t v = ReadLE16(p);
        const int r = (v >> 10) & 0x1F, g = (v >> 5) & 0x1F, b = v & 0x1F;
        return qRgb((r << 3) | (r >> 2), (g << 3) | (g >> 2), (b << 3) | (b >> 2));
    }
    case 24:
        return qRgb(p[2], p[1], p[0]);
    default:
        return useAlpha ? qRgba(p[2], p[1], p[0], p[3]) : qRgb(p[2], p[1], p[0]);
    }
}

// Hands out the stored pixels one by one, expanding run-length packets.
class CTgaPixelReader {
public:
    CTgaPixelReader(CByteCursor& in, size_t pixelBytes, bool encoded)
        : m_in(in), m_nPixelBytes(pixelBytes), m_bEncoded(encoded) {}

    const uint8_t* Next()
    {
        if (!m_bEncoded)
            return Take();
        if (m_nLeft == 0) {
            uint8_t packet;
            if (!m_in.ReadByte(packet))
                return nullptr;
            m_nLeft = (packet & 0x7F) + 1u;
            m_bRepeat = packet & 0x80;
            if (m_bRepeat && !(m_pRepeated = Take()))
                return nullptr;
        }
        --m_nLeft;
        return m_bRepeat ? m_pRepeated : Take();
    }

private:
    const uint8_t* Take()
    {
        if (!m_in.Has(m_nPixelBytes))
            return nullptr;
        const uint8_t* pixel = m_in.Here();
        m_in.Skip(m_nPixelBytes);
        return pixel;
    }

    CByteCursor& m_in;
    size_t m_nPixelBytes;
    bool m_bEncoded;
    uint32_t m_nLeft = 0;
    bool m_bRepeat = false;
    const uint8_t* m_pRepeated = nullptr;
};

} // namespace

QImage DecodeTga(const uint8_t* data, size_t size)
{
    if (!data || size < kHeaderSize)
        return {};
    const uint8_t idLength = data[0];
    const uint8_t mapType = data[1];
    const uint8_t imageType = data[2];
    const uint16_t mapFirst = ReadLE16(data + 3);
    const uint16_t mapLength = ReadLE16(data + 5);
    const uint8_t mapBits = data[7];
    const uint16_t width = ReadLE16(data + 12);
    const uint16_t height = ReadLE16(data + 14);
    const uint8_t bits = data[16];
    const uint8_t descriptor = data[17];
    const bool encoded = imageType & TYPE_RLE_FLAG;
    const uint8_t kind = imageType & ~TYPE_RLE_FLAG;

    if (width == 0 || height == 0 || mapType > 1 || (descriptor & 0xC0))
        return {};
    bool valid = false;
    switch (kind) {
    case TYPE_MAPPED:
        valid = mapType == 1 && bits == 8 && mapLength > 0 && uint32_t(mapFirst) + mapLength <= 256 &&
                (mapBits == 15 || mapBits == 16 || mapBits == 24 || mapBits == 32);
        break;
    case TYPE_TRUE_COLOUR:
        valid = bits == 15 || bits == 16 || bits == 24 || bits == 32;
        break;
    case TYPE_GRAYSCALE:
        valid = bits == 8;
        break;
    default:
        break;
    }
    if (!valid)
        return {};

    CByteCursor in(data, size);
    in.Seek(kHeaderSize);
    if (!in.Skip(idLength))
        return {};

    // A colour map is skipped unless the picture uses it.
    const size_t mapEntryBytes = (size_t(mapBits) + 7) / 8;
    QList<QRgb> colourTable;
    if (mapType == 1) {
        if (!in.Has(mapEntryBytes * mapLength))
            return {};
        if (kind == TYPE_MAPPED) {
            colourTable.fill(qRgb(0, 0, 0), 256);
            for (uint16_t i = 0; i < mapLength; ++i)
                colourTable[mapFirst + i] = ColourAt(in.Here() + i * mapEntryBytes, mapBits, false);
        }
        in.Skip(mapEntryBytes * mapLength);
    }

    // A header that claims more pixels than the bytes could hold is damaged; refusing it
    // here keeps a wild size from allocating gigabytes.
    const uint64_t pixelCount = uint64_t(width) * height;
    const uint64_t pixelBytes = (uint64_t(bits) + 7) / 8;
    const uint64_t most = encoded ? uint64_t(in.Remaining()) * 128 / (1 + pixelBytes) : in.Remaining() / pixelBytes;
    if (pixelCount > most)
        return {};

    const bool alpha = kind == TYPE_TRUE_COLOUR && bits == 32 && (descriptor & 0x0F) != 0;
    QImage image;
    if (kind == TYPE_MAPPED) {
        image = QImage(width, height, QImage::Format_Indexed8);
        image.setColorTable(colourTable);
    } else if (kind == TYPE_GRAYSCALE) {
        image = QImage(width, height, QImage::Format_Grayscale8);
    } else {
        image = QImage(width, height, alpha ? QImage::Format_ARGB32 : QImage::Format_RGB32);
    }
    if (image.isNull())
        return {};

    const bool rightToLeft = descriptor & 0x10;
    const bool topToBottom = descriptor & 0x20;
    CTgaPixelReader pixels(in, (size_t(bits) + 7) / 8, encoded);
    for (int row = 0; row < height; ++row) {
        const int y = topToBottom ? row : height - 1 - row;
        uchar* line = image.scanLine(y);
        for (int column = 0; column < width; ++column) {
            const int x = rightToLeft ? width - 1 - column : column;
            const uint8_t* pixel = pixels.Next();
            if (!pixel)
                return {};
            if (kind == TYPE_TRUE_COLOUR)
                reinterpret_cast<QRgb*>(line)[x] = ColourAt(pixel, bits, alpha);
            else
                line[x] = pixel[0];
        }
    }
    return image;
}
