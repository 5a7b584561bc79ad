/*
 * Turns the flattened image at the end of a Photoshop file into a picture. A cursor moves strictly
 * forward through the bytes: header, colour mode data, two skipped sections, compression code, row
 * length table and then the samples. The samples lie plane by plane, all rows of one channel
 * before the next, so each plane is a separate pass over the same canvas, which does any
 * reduction. CMYK needs a last step, because its colours can be worked out only when the black
 * plane is in.
 */
#include "display/PsdDecoder.h"

#include <new>
#include <vector>

#include "carving/PsdHeader.h"
#include "display/ByteFields.h"
#include "display/PictureCanvas.h"

namespace {

// PackBits: a count byte n, then n + 1 literal bytes (n < 128) or one byte repeated
// 257 - n times (n > 128); 128 is a no-op.
bool UnpackBits(CByteCursor& in, size_t packedBytes, uint8_t* out, size_t outBytes)
{
    // The cursor moves past the whole packed row before it is unpacked, so bytes left over at the
    // end of a row cannot shift the start of the next one.
    if (!in.Has(packedBytes))
        return false;
    CByteCursor row(in.Here(), packedBytes);
    in.Skip(packedBytes);
    size_t written = 0;
    while (written < outBytes) {
        uint8_t count;
        if (!row.ReadByte(count))
            return false;
        // A count of 2 copies the next 3 bytes. A run that would pass the end of the output row
        // fails instead of being cut short.
        if (count < 128) {
            const size_t literal = size_t(count) + 1;
            if (!row.Has(literal) || written + literal > outBytes)
                return false;
            std::copy(row.Here(), row.Here() + literal, out + written);
            row.Skip(literal);
            written += literal;
        } else if (count > 128) {
            // A count of 254 gives 3 copies and 129 gives 128, the longest run.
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

// The big-endian length does not include its own four bytes. Fails when the section would run past
// the end of the data.
bool SkipSection(CByteCursor& in)
{
    uint32_t length;
    return in.ReadBE32(length) && in.Skip(length);
}

// Photoshop stores CMYK inks inverted (255 is no ink), so each colour is the inverted ink
// scaled by the inverted black; the black was drawn into the fourth byte.
void ConvertCmyk(QImage& image)
{
    // With an ink value of 200 and a black of 128 the result is 200 * 128 / 255 = 100; a black of
    // 0 gives black whatever the inks are. qRgb sets the alpha to 255, so the black value does not
    // remain as transparency.
    for (int y = 0; y < image.height(); ++y) {
        auto* pixels = reinterpret_cast<QRgb*>(image.scanLine(y));
        for (int x = 0; x < image.width(); ++x) {
            const QRgb v = pixels[x];
            const int k = qAlpha(v);
            pixels[x] = qRgb(qRed(v) * k / 255, qGreen(v) * k / 255, qBlue(v) * k / 255);
        }
    }
}

} // namespace

CDecodedPicture DecodePsdComposite(const uint8_t* data, size_t size, QSize fitBox)
{
    CPsdHeader psd;
    if (!data || size < CPsdHeader::BYTES || !psd.Parse(data) || psd.version != 1)
        return {};
    const uint32_t width = psd.width, height = psd.height;
    const uint16_t channels = psd.channels;
    if (channels < 1 || width == 0 || height == 0 || (psd.depth != 8 && psd.depth != 16))
        return {};
    if (!WithinPixelBudget(width, height))
        return CDecodedPicture::OverBudget(QSize(int(width), int(height)));

    // colourPlanes is the number of planes drawn, which may be lower than the file's channel
    // count: an RGB file with 5 channels has its first 3 drawn and the rest ignored.
    int colourPlanes;
    CPictureCanvas::Samples samples;
    switch (psd.mode) {
    case CPsdHeader::MODE_GRAYSCALE:
    case CPsdHeader::MODE_DUOTONE:
        colourPlanes = 1;
        samples = CPictureCanvas::Samples::Gray;
        break;
    case CPsdHeader::MODE_INDEXED:
        colourPlanes = 1;
        samples = CPictureCanvas::Samples::Indexed;
        break;
    case CPsdHeader::MODE_RGB:
        colourPlanes = 3;
        samples = CPictureCanvas::Samples::Rgb;
        break;
    case CPsdHeader::MODE_CMYK:
        colourPlanes = 4;
        samples = CPictureCanvas::Samples::Rgb;
        break;
    default:
        return {};
    }
    if (channels < colourPlanes)
        return {};

    CByteCursor in(data, size);
    in.Seek(CPsdHeader::BYTES);
    uint32_t modeDataLength;
    if (!in.ReadBE32(modeDataLength) || !in.Has(modeDataLength))
        return {};
    // Read only for indexed pictures, which must have at least 768 bytes here; in the other modes
    // the block may be shorter or empty.
    const uint8_t* palette = in.Here();
    if (psd.mode == CPsdHeader::MODE_INDEXED && modeDataLength < 768)
        return {};
    in.Skip(modeDataLength);
    // These are the image resources and the layer data, neither of which the merged image needs.
    if (!SkipSection(in) || !SkipSection(in))
        return {};

    uint16_t compression;
    if (!in.ReadBE16(compression) ||
        (compression != CPsdHeader::COMPRESSION_RAW && compression != CPsdHeader::COMPRESSION_PACKBITS))
        return {};

    // PackBits data starts with the byte count of every row of every channel (also the
    // ones not drawn), read where it lies.
    const size_t sampleBytes = psd.depth / 8;
    const size_t rowBytes = size_t(width) * sampleBytes;
    const uint8_t* rowLengths = nullptr;
    if (compression == CPsdHeader::COMPRESSION_PACKBITS) {
        // Two bytes for each row of each channel: 4 channels of 100 rows take 800 bytes.
        const size_t tableBytes = size_t(channels) * height * 2;
        if (!in.Has(tableBytes))
            return {};
        rowLengths = in.Here();
        in.Skip(tableBytes);
    }

    // PackBits gives at most 128 bytes for 2: more claimed than the bytes could hold
    // means damage.
    const uint64_t planeBytes = uint64_t(rowBytes) * height * uint64_t(colourPlanes);
    // With 100 bytes left, raw data may claim at most 100 bytes of planes and PackBits at most
    // 6400. This runs before the canvas is allocated, so a short file with a huge header costs no
    // memory.
    if (planeBytes > uint64_t(in.Remaining()) * (compression == CPsdHeader::COMPRESSION_RAW ? 1 : 64))
        return {};

    CDecodedPicture picture;
    picture.sourceSize = QSize(int(width), int(height));
    picture.bitsPerPixel = colourPlanes == 1 ? 8 : 24;
    QList<QRgb> table;
    if (samples == CPictureCanvas::Samples::Indexed) {
        // The palette holds 256 reds, then 256 greens, then 256 blues, so the parts of one colour
        // lie 256 bytes apart.
        for (int i = 0; i < 256; ++i)
            table.append(qRgb(palette[i], palette[256 + i], palette[512 + i]));
    }
    CPictureCanvas canvas;
    if (!canvas.Begin(width, height, samples, fitBox, table))
        return canvas.OverBudget() ? CDecodedPicture::OverBudget(picture.sourceSize) : CDecodedPicture();

    // Each plane goes into its channel of the picture; 16-bit samples keep their high
    // byte; CMYK's black goes into the fourth byte and is converted at the end.
    std::vector<uint8_t> row;
    try {
        // Raw rows are drawn straight from the input and need no buffer.
        if (compression == CPsdHeader::COMPRESSION_PACKBITS)
            row.resize(rowBytes);
    } catch (const std::bad_alloc&) {
        return {};
    }
    static constexpr CPictureCanvas::Channel kPlaneChannels[4] = {
        CPictureCanvas::RED, CPictureCanvas::GREEN, CPictureCanvas::BLUE, CPictureCanvas::FOURTH};
    for (int p = 0; p < colourPlanes; ++p) {
        for (uint32_t y = 0; y < height; ++y) {
            const uint8_t* samples = row.data();
            if (compression == CPsdHeader::COMPRESSION_PACKBITS) {
                // The table runs on from channel to channel: with 100 rows, row 5 of the second
                // plane is entry 105, at byte 210.
                const size_t rowIndex = size_t(p) * height + y;
                if (!UnpackBits(in, ReadBE16(rowLengths + 2 * rowIndex), row.data(), rowBytes))
                    return {};
            } else {
                // The pointer is taken before the skip, but used only if the skip shows that the
                // whole row is there.
                samples = in.Here();
                if (!in.Skip(rowBytes))
                    return {};
            }
            // Samples are big-endian, so a step of 2 lands on the high byte of each 16-bit value.
            if (colourPlanes == 1)
                canvas.PutIndexRow(y, samples, sampleBytes);
            else
                canvas.PutPlaneRow(y, kPlaneChannels[p], samples, sampleBytes);
        }
    }
    picture.image = canvas.Finish();
    if (psd.mode == CPsdHeader::MODE_CMYK)
        ConvertCmyk(picture.image);
    return picture;
}
