#include "display/PcxDecoder.h"

#include <vector>

#include "display/ByteFields.h"

namespace {

// The 128-byte header:
//   0  1  manufacturer, always 0x0A
//   1  1  version (0, 2, 3, 4, 5)
//   2  1  encoding, 1 = run-length
//   3  1  bits per pixel and plane (1, 2, 4, 8)
//   4  8  xMin, yMin, xMax, yMax (LE16 each, inclusive)
//  16 48  16-colour palette (RGB triples)
//  65  1  number of colour planes
//  66  2  bytes per scan line and plane (LE16, even)
// The 256-colour palette follows the image data: a byte 0x0C and 768 bytes.
constexpr size_t kHeaderSize = 128;
constexpr size_t kTailPaletteSize = 769;
constexpr uint8_t kManufacturer = 0x0A;
constexpr uint8_t kTailPaletteMarker = 0x0C;
constexpr uint32_t kMaxSide = 65535;

// The default 16-colour palette of version 3 files, which carry none.
constexpr uint8_t kEgaPalette[48] = {
    0x00, 0x00, 0x00, 0x00, 0x00, 0xAA, 0x00, 0xAA, 0x00, 0x00, 0xAA, 0xAA,
    0xAA, 0x00, 0x00, 0xAA, 0x00, 0xAA, 0xAA, 0x55, 0x00, 0xAA, 0xAA, 0xAA,
    0x55, 0x55, 0x55, 0x55, 0x55, 0xFF, 0x55, 0xFF, 0x55, 0x55, 0xFF, 0xFF,
    0xFF, 0x55, 0x55, 0xFF, 0x55, 0xFF, 0xFF, 0xFF, 0x55, 0xFF, 0xFF, 0xFF};

// Expands the run-length stream one scan line (all planes) at a time. Runs may cross
// line ends, as some writers produce them.
class CPcxRunReader {
public:
    CPcxRunReader(const uint8_t* data, size_t size, bool encoded)
        : m_cursor(data, size), m_bEncoded(encoded) {}

    bool ReadLine(uint8_t* line, size_t bytes)
    {
        for (size_t i = 0; i < bytes; ++i) {
            if (m_nRun == 0) {
                uint8_t value;
                if (!m_cursor.ReadByte(value))
                    return false;
                if (m_bEncoded && (value & 0xC0) == 0xC0) {
                    m_nRun = value & 0x3F;
                    if (!m_cursor.ReadByte(m_cValue))
                        return false;
                    if (m_nRun == 0)
                        continue;
                } else {
                    m_nRun = 1;
                    m_cValue = value;
                }
            }
            line[i] = m_cValue;
            --m_nRun;
        }
        return true;
    }

private:
    CByteCursor m_cursor;
    bool m_bEncoded;
    uint32_t m_nRun = 0;
    uint8_t m_cValue = 0;
};

QList<QRgb> PaletteFrom(const uint8_t* rgb, int count)
{
    QList<QRgb> table;
    table.reserve(count);
    for (int i = 0; i < count; ++i)
        table.append(qRgb(rgb[3 * i], rgb[3 * i + 1], rgb[3 * i + 2]));
    return table;
}

int BitAt(const uint8_t* plane, uint32_t x)
{
    return (plane[x >> 3] >> (7 - (x & 7))) & 1;
}

} // namespace

QImage DecodePcx(const uint8_t* data, size_t size)
{
    if (!data || size <= kHeaderSize || data[0] != kManufacturer || data[2] > 1)
        return {};
    const int bits = data[3];
    const int planes = data[65];
    const uint16_t xMin = ReadLE16(data + 4), yMin = ReadLE16(data + 6);
    const uint16_t xMax = ReadLE16(data + 8), yMax = ReadLE16(data + 10);
    const uint32_t bytesPerLine = ReadLE16(data + 66);
    if (xMax < xMin || yMax < yMin)
        return {};
    const uint32_t width = uint32_t(xMax - xMin) + 1;
    const uint32_t height = uint32_t(yMax - yMin) + 1;
    if (width > kMaxSide || height > kMaxSide || bytesPerLine * 8 < width * uint32_t(bits))
        return {};

    enum class Layout { Mono, Planar16, Packed16, Indexed256, Rgb } layout;
    if (bits == 1 && planes == 1)
        layout = Layout::Mono;
    else if (bits == 1 && planes == 4)
        layout = Layout::Planar16;
    else if (bits == 4 && planes == 1)
        layout = Layout::Packed16;
    else if (bits == 8 && planes == 1)
        layout = Layout::Indexed256;
    else if (bits == 8 && (planes == 3 || planes == 4))
        layout = Layout::Rgb;
    else
        return {};

    const bool hasTailPalette = layout == Layout::Indexed256 && size >= kHeaderSize + kTailPaletteSize &&
                                data[size - kTailPaletteSize] == kTailPaletteMarker;
    if (layout == Layout::Indexed256 && !hasTailPalette)
        return {};
    const size_t imageBytes = hasTailPalette ? size - kTailPaletteSize : size;

    // Each two bytes of run-length data give at most 63: a header that claims more
    // lines than the bytes could hold is damaged (and must not allocate gigabytes).
    const uint64_t encodedBytes = uint64_t(height) * bytesPerLine * uint64_t(planes);
    if (encodedBytes > uint64_t(imageBytes - kHeaderSize) * 32)
        return {};

    QImage image;
    if (layout == Layout::Rgb) {
        image = QImage(int(width), int(height), QImage::Format_RGB32);
    } else {
        image = QImage(int(width), int(height), QImage::Format_Indexed8);
        if (layout == Layout::Mono)
            image.setColorTable({qRgb(0, 0, 0), qRgb(255, 255, 255)});
        else if (layout == Layout::Indexed256)
            image.setColorTable(PaletteFrom(data + size - kTailPaletteSize + 1, 256));
        else
            image.setColorTable(PaletteFrom(data[1] == 3 ? kEgaPalette : data + 16, 16));
    }
    if (image.isNull())
        return {};

    CPcxRunReader reader(data + kHeaderSize, imageBytes - kHeaderSize, data[2] == 1);
    std::vector<uint8_t> line(size_t(bytesPerLine) * size_t(planes));
    for (uint32_t y = 0; y < height; ++y) {
        if (!reader.ReadLine(line.data(), line.size()))
            return {};
        uchar* out = image.scanLine(int(y));
        switch (layout) {
        case Layout::Mono:
            for (uint32_t x = 0; x < width; ++x)
                out[x] = uchar(BitAt(line.data(), x));
            break;
        case Layout::Planar16:
            for (uint32_t x = 0; x < width; ++x) {
                int index = 0;
                for (int p = 0; p < 4; ++p)
                    index |= BitAt(line.data() + p * bytesPerLine, x) << p;
                out[x] = uchar(index);
            }
            break;
        case Layout::Packed16:
            for (uint32_t x = 0; x < width; ++x)
                out[x] = (x & 1) ? (line[x >> 1] & 0x0F) : (line[x >> 1] >> 4);
            break;
        case Layout::Indexed256:
            std::copy(line.begin(), line.begin() + width, out);
            break;
        case Layout::Rgb: {
            auto* pixels = reinterpret_cast<QRgb*>(out);
            const uint8_t* r = line.data();
            const uint8_t* g = r + bytesPerLine;
            const uint8_t* b = g + bytesPerLine;
            for (uint32_t x = 0; x < width; ++x)
                pixels[x] = qRgb(r[x], g[x], b[x]);
            break;
        }
        }
    }
    return image;
}
