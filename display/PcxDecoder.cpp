/*
 * Turns a PCX file held in memory into a picture in one pass. The header picks one of five pixel
 * layouts, and the checks on budget, palette and claimed height come before any picture buffer is
 * allocated. CPcxRunReader then expands one scan line of all planes at a time, the switch turns it
 * into palette indices or RGB pixels, and CPictureCanvas takes the finished row. Lines must be
 * read in order from the top, because the reader carries an unfinished run over to the next line.
 */
#include "display/PcxDecoder.h"

#include <new>
#include <vector>

#include "carving/PcxHeader.h"
#include "display/ByteFields.h"
#include "display/PictureCanvas.h"

namespace {

// The default 16-colour palette of version 3 files, which carry none.
constexpr uint8_t kEgaPalette[48] = {
    0x00, 0x00, 0x00, 0x00, 0x00, 0xAA, 0x00, 0xAA, 0x00, 0x00, 0xAA, 0xAA,
    0xAA, 0x00, 0x00, 0xAA, 0x00, 0xAA, 0xAA, 0x55, 0x00, 0xAA, 0xAA, 0xAA,
    0x55, 0x55, 0x55, 0x55, 0x55, 0xFF, 0x55, 0xFF, 0x55, 0x55, 0xFF, 0xFF,
    0xFF, 0x55, 0x55, 0xFF, 0x55, 0xFF, 0xFF, 0xFF, 0x55, 0xFF, 0xFF, 0xFF};

// Each two bytes of run-length data give at most 63.
constexpr uint64_t kMostBytesPerEncodedByte = 63 / 2 + 1;

// Expands the run-length stream one scan line (all planes) at a time. Runs may cross
// line ends, as some writers produce them; a run of length 0 gives no byte.
class CPcxRunReader {
public:
    CPcxRunReader(const uint8_t* data, size_t size) : m_cursor(data, size) {}

    // Fills the whole line, or returns false when the data runs out. A run longer than the rest of
    // the line stays in m_nRun and m_cValue, and the next call uses it up before it reads further.
    bool ReadLine(uint8_t* line, size_t bytes)
    {
        size_t i = 0;
        while (i < bytes) {
            if (m_nRun == 0) {
                uint8_t value;
                if (!m_cursor.ReadByte(value))
                    return false;
                // Two set top bits mark a run: 0xC5 0x20 gives five bytes of 0x20. A single byte
                // of 0xC0 or more therefore has to be stored as a run of one, such as 0xC1 0xFF.
                if ((value & 0xC0) == 0xC0) {
                    m_nRun = value & 0x3F;
                    if (!m_cursor.ReadByte(m_cValue))
                        return false;
                    // Back to the loop test, so that a run of zero (0xC0) reads the next code
                    // instead of taking m_nRun below zero.
                    continue;
                }
                m_nRun = 1;
                m_cValue = value;
            }
            line[i++] = m_cValue;
            --m_nRun;
        }
        return true;
    }

private:
    CByteCursor m_cursor;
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
    // The leftmost pixel is the top bit: x = 10 reads byte 1 shifted right by 5.
    return (plane[x >> 3] >> (7 - (x & 7))) & 1;
}

} // namespace

CDecodedPicture DecodePcx(const uint8_t* data, size_t size, QSize fitBox)
{
    CPcxHeader pcx;
    // A file with nothing after the header is refused, which also keeps the later subtractions of
    // BYTES from wrapping.
    if (!data || size <= CPcxHeader::BYTES || !pcx.Parse(data))
        return {};
    const uint32_t width = pcx.width, height = pcx.height, bytesPerLine = pcx.bytesPerLine;

    enum class Layout { Mono, Planar16, Packed16, Indexed256, Rgb } layout;
    if (pcx.bitsPerPixel == 1 && pcx.planes == 1)
        layout = Layout::Mono;
    else if (pcx.bitsPerPixel == 1 && pcx.planes == 4)
        layout = Layout::Planar16;
    else if (pcx.bitsPerPixel == 4 && pcx.planes == 1)
        layout = Layout::Packed16;
    else if (pcx.MayHaveTailPalette())
        layout = Layout::Indexed256;
    else if (pcx.bitsPerPixel == 8 && (pcx.planes == 3 || pcx.planes == 4))
        layout = Layout::Rgb;
    else
        return {};

    if (!WithinPixelBudget(width, height))
        return CDecodedPicture::OverBudget(QSize(int(width), int(height)));

    const size_t paletteAt = size - CPcxHeader::TAIL_PALETTE_BYTES;   // used only when there is room
    // The size is tested before the marker is read, because paletteAt has wrapped round when the
    // file is shorter than the palette.
    const bool hasTailPalette = layout == Layout::Indexed256 &&
                                size >= CPcxHeader::BYTES + CPcxHeader::TAIL_PALETTE_BYTES &&
                                data[paletteAt] == CPcxHeader::PALETTE_MARKER;
    if (layout == Layout::Indexed256 && !hasTailPalette)
        return {};
    // The palette is cut off here so that its bytes cannot be expanded as picture data.
    const size_t imageBytes = hasTailPalette ? paletteAt : size;

    // A header that claims more lines than the bytes could hold is damaged.
    if (uint64_t(height) * pcx.LineBytes() > uint64_t(imageBytes - CPcxHeader::BYTES) * kMostBytesPerEncodedByte)
        return {};

    CDecodedPicture picture;
    picture.sourceSize = QSize(int(width), int(height));
    picture.bitsPerPixel = layout == Layout::Mono ? 1 : layout == Layout::Rgb ? 24 : layout == Layout::Indexed256 ? 8 : 4;

    CPictureCanvas canvas;
    bool started = false;
    if (layout == Layout::Rgb) {
        started = canvas.Begin(width, height, CPictureCanvas::Samples::Rgb, fitBox);
    } else {
        QList<QRgb> colours;
        if (layout == Layout::Mono)
            colours = {qRgb(0, 0, 0), qRgb(255, 255, 255)};
        else if (layout == Layout::Indexed256)
            colours = PaletteFrom(data + paletteAt + 1, 256);
        else
            colours = PaletteFrom(pcx.version == 3 ? kEgaPalette : data + CPcxHeader::EGA_PALETTE_OFFSET, 16);
        started = canvas.Begin(width, height, CPictureCanvas::Samples::Indexed, fitBox, colours);
    }
    // Only a budget failure is reported with the picture's size; others, such as lack of memory,
    // give an invalid result.
    if (!started)
        return canvas.OverBudget() ? CDecodedPicture::OverBudget(picture.sourceSize) : CDecodedPicture();

    std::vector<uint8_t> line, pixels;
    try {
        line.resize(pcx.LineBytes());
        pixels.resize(size_t(width) * (layout == Layout::Rgb ? sizeof(QRgb) : 1));
    } catch (const std::bad_alloc&) {
        return {};
    }
    CPcxRunReader reader(data + CPcxHeader::BYTES, imageBytes - CPcxHeader::BYTES);
    for (uint32_t y = 0; y < height; ++y) {
        // A stream that ends early discards the whole picture, including the lines already drawn.
        if (!reader.ReadLine(line.data(), line.size()))
            return {};
        uint8_t* out = pixels.data();
        switch (layout) {
        case Layout::Mono:
            for (uint32_t x = 0; x < width; ++x)
                out[x] = uint8_t(BitAt(line.data(), x));
            break;
        case Layout::Planar16:
            for (uint32_t x = 0; x < width; ++x) {
                int index = 0;
                // Plane p supplies bit p of the index: a pixel set only in planes 0 and 2 has
                // index 1 + 4 = 5.
                for (int p = 0; p < 4; ++p)
                    index |= BitAt(line.data() + p * bytesPerLine, x) << p;
                out[x] = uint8_t(index);
            }
            break;
        case Layout::Packed16:
            // The left pixel of each pair is the high half: byte 0x3A gives 3, then 10.
            for (uint32_t x = 0; x < width; ++x)
                out[x] = (x & 1) ? (line[x >> 1] & 0x0F) : (line[x >> 1] >> 4);
            break;
        case Layout::Indexed256:
            // The line already holds one index per byte, so it goes to the canvas without a copy.
            out = line.data();
            break;
        case Layout::Rgb: {
            auto* rgb = reinterpret_cast<QRgb*>(out);
            const uint8_t* r = line.data();
            const uint8_t* g = r + bytesPerLine;
            const uint8_t* b = g + bytesPerLine;
            for (uint32_t x = 0; x < width; ++x)
                rgb[x] = qRgb(r[x], g[x], b[x]);
            canvas.PutRgbRow(y, rgb);
            // Continues the row loop and so passes by PutIndexRow, which would take the QRgb bytes
            // for indices.
            continue;
        }
        }
        canvas.PutIndexRow(y, out);
    }
    picture.image = canvas.Finish();
    return picture;
}
