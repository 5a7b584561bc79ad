/*
 * Turns the bytes of a TGA file into a picture in one forward pass. The header is checked first,
 * then the colour map is read or skipped, then the claimed pixel count is weighed against the
 * bytes that remain. After that the reader hands out pixels one at a time; they fill a row buffer
 * that goes to the canvas, which builds the image. Map and pixels share one cursor, so these steps
 * cannot change places.
 */
#include "display/TgaDecoder.h"

#include <algorithm>
#include <new>
#include <vector>

#include "carving/TgaHeader.h"
#include "display/ByteFields.h"
#include "display/PictureCanvas.h"

namespace {

// One pixel of 15/16, 24 or 32 bits, stored little-endian (B, G, R, A).
QRgb ColourAt(const uint8_t* p, int bits, bool useAlpha)
{
    switch (bits) {
    case 15:
    case 16: {
        const uint16_t v = ReadLE16(p);
        // Widens 5 bits to 8 by repeating the top bits: 31 becomes 248 | 7 = 255 and 16 becomes
        // 132, where a plain shift would stop at 248. Bit 15 is ignored.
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

    // Null means that the data has ended. The packet state is kept between calls and knows nothing
    // of rows, so a run may go on into the next row. The pointer leads into the input data and is
    // valid only as long as that is.
    const uint8_t* Next()
    {
        if (!m_bEncoded)
            return Take();
        if (m_nLeft == 0) {
            uint8_t packet;
            if (!m_in.ReadByte(packet))
                return nullptr;
            // 0x83 gives a run of 4 from one stored pixel, 0x02 gives 3 pixels stored one after
            // another.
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

CDecodedPicture DecodeTga(const uint8_t* data, size_t size, QSize fitBox)
{
    CTgaHeader tga;
    // Parse is given no length, so the size has to be checked before it.
    if (!data || size < CTgaHeader::BYTES || !tga.Parse(data))
        return {};
    // Drawn are 8-bit indices into a map of at most 256 entries and 8-bit grey; the
    // walker also finds 16-bit ones.
    if (tga.kind != CTgaHeader::TYPE_TRUE_COLOUR && tga.bitsPerPixel != 8)
        return {};
    const uint32_t width = tga.width, height = tga.height;
    if (!WithinPixelBudget(width, height))
        return CDecodedPicture::OverBudget(QSize(int(width), int(height)));

    CByteCursor in(data, size);
    if (!in.Seek(CTgaHeader::BYTES) || !in.Skip(tga.idLength))
        return {};

    // A colour map is skipped unless the picture uses it.
    const size_t mapEntryBytes = tga.MapEntryBytes();
    QList<QRgb> colourTable;
    if (tga.mapType == 1) {
        if (!in.Has(mapEntryBytes * tga.mapLength))
            return {};
        if (tga.kind == CTgaHeader::TYPE_MAPPED) {
            // Black fills the slots that the map leaves out, so a stray index still has a colour.
            // A map with first entry 16 and length 16 sets slots 16 to 31.
            colourTable.fill(qRgb(0, 0, 0), 256);
            for (uint16_t i = 0; i < tga.mapLength; ++i)
                colourTable[tga.mapFirst + i] = ColourAt(in.Here() + i * mapEntryBytes, tga.mapBits, false);
        }
        in.Skip(mapEntryBytes * tga.mapLength);
    }

    // A header that claims more pixels than the bytes could hold is damaged.
    const uint64_t pixelCount = uint64_t(width) * height;
    const uint64_t pixelBytes = tga.PixelBytes();
    // A packet yields at most 128 pixels from 1 + pixelBytes bytes. With 1000 bytes left at 3
    // bytes per pixel, that allows 32,000 encoded pixels or 333 raw ones.
    const uint64_t most = tga.encoded ? uint64_t(in.Remaining()) * 128 / (1 + pixelBytes) : in.Remaining() / pixelBytes;
    if (pixelCount > most)
        return {};

    const bool alpha = tga.HasAlpha();
    const bool trueColour = tga.kind == CTgaHeader::TYPE_TRUE_COLOUR;
    CDecodedPicture picture;
    picture.sourceSize = QSize(int(width), int(height));
    picture.bitsPerPixel = trueColour ? 24 : 8;

    CPictureCanvas canvas;
    const CPictureCanvas::Samples samples = tga.kind == CTgaHeader::TYPE_MAPPED ? CPictureCanvas::Samples::Indexed
                                            : tga.kind == CTgaHeader::TYPE_GRAYSCALE
                                                ? CPictureCanvas::Samples::Gray
                                                : alpha ? CPictureCanvas::Samples::Argb : CPictureCanvas::Samples::Rgb;
    if (!canvas.Begin(width, height, samples, fitBox, colourTable))
        return canvas.OverBudget() ? CDecodedPicture::OverBudget(picture.sourceSize) : CDecodedPicture();

    // One source row in the order of the picture (left to right).
    std::vector<QRgb> colours;
    std::vector<uint8_t> bytes;
    try {
        if (trueColour)
            colours.resize(width);
        else
            bytes.resize(width);
    } catch (const std::bad_alloc&) {
        return {};
    }
    const bool rightToLeft = tga.RightToLeft();
    const bool topToBottom = tga.TopToBottom();
    CTgaPixelReader pixels(in, pixelBytes, tga.encoded);
    for (uint32_t row = 0; row < height; ++row) {
        for (uint32_t column = 0; column < width; ++column) {
            const uint32_t x = rightToLeft ? width - 1 - column : column;
            const uint8_t* pixel = pixels.Next();
            // Rows already drawn are given up too: a picture that ends early is not returned in
            // part.
            if (!pixel)
                return {};
            if (trueColour)
                colours[x] = ColourAt(pixel, tga.bitsPerPixel, alpha);
            else
                bytes[x] = pixel[0];
        }
        // Without the top-to-bottom flag the first stored row is the lowest: in a picture 10 rows
        // high it goes to y = 9.
        const uint32_t y = topToBottom ? row : height - 1 - row;
        if (trueColour)
            canvas.PutRgbRow(y, colours.data());
        else
            canvas.PutIndexRow(y, bytes.data());
    }
    picture.image = canvas.Finish();
    return picture;
}
