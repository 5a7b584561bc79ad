/*
 * Collects a picture row by row, either storing the rows as they are or averaging them into a
 * smaller image, so that the full-size source need not be held. Begin plans the size and
 * allocates, the Put methods take source rows as indices, RGB pixels or single channels, and
 * Finish hands the image out and resets the canvas. When reducing, StartRow and FlushRow share
 * m_sums, m_rowCount and m_nCurrentRow, which describe one output row at a time. Source rows that
 * fall in the same output row must therefore come together for a given channel.
 */
#include "display/PictureCanvas.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <new>

#include "display/DecodedPicture.h"
#include "display/FitRect.h"

namespace {

// Bytes of one pixel of the handed-out picture.
int PixelBytes(CPictureCanvas::Samples samples, bool reduced)
{
    switch (samples) {
    case CPictureCanvas::Samples::Gray:
        return 1;
    case CPictureCanvas::Samples::Indexed:
        return reduced ? 4 : 1;   // reduced pictures mix colours: no longer indexed
    default:
        return 4;
    }
}

// Where channel c of a QRgb (0xAARRGGBB) lies in memory.
constexpr int QRgbByte(int channel)
{
#if Q_BYTE_ORDER == Q_BIG_ENDIAN
    return channel < 3 ? channel + 1 : 0;
#else
    // The bytes lie blue, green, red, alpha here, so channel 0 (red) is byte 2 and channel 2
    // (blue) is byte 0.
    return channel < 3 ? 2 - channel : 3;
#endif
}

// The bytes of a 32-bit picture pixel that hold red, green and blue (alpha stays opaque).
constexpr unsigned kColourBytes = (1u << QRgbByte(0)) | (1u << QRgbByte(1)) | (1u << QRgbByte(2));

} // namespace

// Works out the size of the handed-out image without allocating anything. The result is empty when
// a side is zero or the source is over the pixel budget.
QSize CPictureCanvas::PlanSize(uint32_t width, uint32_t height, Samples samples, QSize fitBox)
{
    if (width == 0 || height == 0 || !WithinPixelBudget(width, height))
        return {};
    uint32_t outWidth = width, outHeight = height;
    if (fitBox.isValid()) {
        const CFitRect fit = FitRect(width, height, uint32_t(fitBox.width()), uint32_t(fitBox.height()));
        // Each side stays between 1 and the source side. Begin relies on this: with more output
        // than source columns, some would receive no sample and FlushRow would divide by zero.
        outWidth = std::clamp<uint32_t>(uint32_t(std::max(fit.Width(), 1)), 1, width);
        outHeight = std::clamp<uint32_t>(uint32_t(std::max(fit.Height(), 1)), 1, height);
    }
    // Matters for the byte count too: an indexed picture takes one byte per pixel at full size but
    // four once reduced.
    const bool reduced = outWidth != width || outHeight != height;
    auto bytes = [&](uint32_t w, uint32_t h, bool isReduced) {
        return uint64_t(w) * h * uint64_t(PixelBytes(samples, isReduced));
    };
    if (bytes(outWidth, outHeight, reduced) > DECODE_MAX_IMAGE_BYTES) {
        // Shrunk evenly until the reduced picture fits the byte budget.
        const double scale = std::sqrt(double(DECODE_MAX_IMAGE_BYTES) / double(bytes(width, height, true)));
        // Bytes grow with the square of the scale, hence the root: a picture four times over the
        // budget gets scale 0.5. The source size is scaled here, not the fitted one.
        outWidth = std::max<uint32_t>(1, uint32_t(width * scale));
        outHeight = std::max<uint32_t>(1, uint32_t(height * scale));
        // Catches what the scale alone misses, as when a very flat picture has its height held at
        // 1 and only the width can still shrink.
        while (bytes(outWidth, outHeight, true) > DECODE_MAX_IMAGE_BYTES) {
            outWidth = std::max<uint32_t>(1, outWidth - 1);
            outHeight = std::max<uint32_t>(1, outHeight - 1);
        }
    }
    return QSize(int(outWidth), int(outHeight));
}

bool CPictureCanvas::Begin(uint32_t width, uint32_t height, Samples samples, QSize fitBox,
                           const QList<QRgb>& colours)
{
    *this = CPictureCanvas();
    const QSize size = PlanSize(width, height, samples, fitBox);
    if (size.isEmpty()) {
        // With both sides non-zero, an empty plan can only mean the pixel budget was exceeded.
        m_bOverBudget = width != 0 && height != 0;
        return false;
    }
    m_eSamples = samples;
    m_nSourceWidth = width;
    m_nSourceHeight = height;
    m_bReduced = uint32_t(size.width()) != width || uint32_t(size.height()) != height;
    m_nPixelBytes = PixelBytes(samples, m_bReduced);
    m_colours = colours;
    if (samples == Samples::Indexed)
        m_colours.resize(256, qRgb(0, 0, 0));   // indices beyond the table are black

    QImage::Format format = QImage::Format_RGB32;
    if (samples == Samples::Gray)
        format = QImage::Format_Grayscale8;
    else if (samples == Samples::Argb)
        format = QImage::Format_ARGB32;
    else if (samples == Samples::Indexed && !m_bReduced)
        format = QImage::Format_Indexed8;
    m_image = QImage(size, format);
    if (m_image.isNull())
        return false;
    if (format == QImage::Format_Indexed8)
        m_image.setColorTable(m_colours);
    // Sets alpha to opaque, which the averaging of RGB rows leaves untouched. Rows that are not
    // delivered stay white.
    if (m_nPixelBytes == 4)
        m_image.fill(0xFFFFFFFFu);

    if (m_bReduced) {
        try {
            const uint32_t outWidth = uint32_t(size.width());
            m_outColumn.resize(width);
            m_columnCount.assign(outWidth, 0);
            for (uint32_t x = 0; x < width; ++x) {
                // Spreads the source columns evenly: 10 columns onto 4 give 0,0,0,1,1,2,2,2,3,3,
                // so the counts are 3, 2, 3, 2. The product is taken in 64 bits because two large
                // widths would overflow 32.
                m_outColumn[x] = uint32_t(uint64_t(x) * outWidth / width);
                ++m_columnCount[m_outColumn[x]];
            }
            m_sums.assign(size_t(outWidth) * size_t(m_nPixelBytes), 0);
            if (samples == Samples::Indexed)
                m_row.resize(width);
        } catch (const std::bad_alloc&) {
            *this = CPictureCanvas();
            return false;
        }
    }
    return true;
}

int CPictureCanvas::ByteOfChannel(Channel channel) const
{
    // One-byte pictures have a single place for a sample, whatever channel is named.
    return m_nPixelBytes == 1 ? 0 : QRgbByte(channel);
}

void CPictureCanvas::StartRow(uint32_t y, unsigned byteMask)
{
    // Must run before the row's samples are added, since moving to another output row writes out
    // and clears the sums. The mapping is the same as for columns: of 10 rows onto 4, rows 0 to 2
    // go to output row 0.
    const int64_t outRow = int64_t(uint64_t(y) * uint64_t(m_image.height()) / m_nSourceHeight);
    if (outRow != m_nCurrentRow) {
        FlushRow();
        m_nCurrentRow = outRow;
    }
    // Rows are counted per byte of the pixel, because separate planes may have delivered different
    // numbers of rows so far.
    for (int b = 0; b < m_nPixelBytes; ++b)
        m_rowCount[b] += (byteMask >> b) & 1u;
}

void CPictureCanvas::AddBytes(const uint8_t* samples, size_t step, int byte)
{
    uint64_t* sums = m_sums.data() + byte;
    const size_t stride = size_t(m_nPixelBytes);
    const uint32_t* outColumn = m_outColumn.data();
    // Starting at the wanted byte and moving by whole pixels adds to one channel only. A step of 3
    // reads samples 0, 3, 6 and so on from interleaved data.
    for (uint32_t x = 0; x < m_nSourceWidth; ++x)
        sums[outColumn[x] * stride] += samples[x * step];
}

void CPictureCanvas::AddPixels(const QRgb* pixels, bool withAlpha)
{
    uint64_t* sums = m_sums.data();
    const uint32_t* outColumn = m_outColumn.data();
    for (uint32_t x = 0; x < m_nSourceWidth; ++x) {
        const QRgb pixel = pixels[x];
        // The fixed 4 requires a canvas with four-byte pixels.
        uint64_t* sum = sums + size_t(outColumn[x]) * 4;
        sum[QRgbByte(RED)] += qRed(pixel);
        sum[QRgbByte(GREEN)] += qGreen(pixel);
        sum[QRgbByte(BLUE)] += qBlue(pixel);
        if (withAlpha)
            sum[QRgbByte(FOURTH)] += qAlpha(pixel);
    }
}

void CPictureCanvas::FlushRow()
{
    if (m_nCurrentRow < 0)
        return;
    uchar* line = m_image.scanLine(int(m_nCurrentRow));
    const size_t stride = size_t(m_nPixelBytes);
    for (int b = 0; b < m_nPixelBytes; ++b) {
        // A byte that got no rows keeps its value in the image. That preserves the opaque alpha,
        // and also the red already written when green arrives as a separate pass over the picture.
        if (m_rowCount[b] == 0)
            continue;
        for (size_t ox = 0; ox < m_columnCount.size(); ++ox) {
            // Half the count is added to round to nearest: 2 rows of 3 columns make 6 samples, and
            // a sum of 100 gives (100 + 3) / 6 = 17. The sum is then cleared for the next output
            // row.
            const uint64_t count = uint64_t(m_rowCount[b]) * m_columnCount[ox];
            uint64_t& sum = m_sums[ox * stride + size_t(b)];
            line[ox * stride + size_t(b)] = uchar((sum + count / 2) / count);
            sum = 0;
        }
        m_rowCount[b] = 0;
    }
    m_nCurrentRow = -1;
}

void CPictureCanvas::PutIndexRow(uint32_t y, const uint8_t* samples, size_t step)
{
    if (m_image.isNull() || y >= m_nSourceHeight)
        return;
    if (!m_bReduced) {
        uchar* line = m_image.scanLine(int(y));
        for (uint32_t x = 0; x < m_nSourceWidth; ++x)
            line[x] = samples[x * step];
        return;
    }
    if (m_eSamples == Samples::Gray) {
        StartRow(y, 1u);
        AddBytes(samples, step, 0);
        return;
    }
    // Indices are turned into colours before averaging, as the mean of two indices is not a mix of
    // their colours. Begin made the table 256 long, so a byte cannot index past it.
    const QRgb* colours = m_colours.constData();
    for (uint32_t x = 0; x < m_nSourceWidth; ++x)
        m_row[x] = colours[samples[x * step]];
    StartRow(y, kColourBytes);
    AddPixels(m_row.data(), false);
}

void CPictureCanvas::PutRgbRow(uint32_t y, const QRgb* pixels)
{
    if (m_image.isNull() || y >= m_nSourceHeight)
        return;
    if (!m_bReduced) {
        // Copies whole pixels, alpha included, so the canvas must have four-byte pixels.
        std::memcpy(m_image.scanLine(int(y)), pixels, size_t(m_nSourceWidth) * sizeof(QRgb));
        return;
    }
    const bool withAlpha = m_eSamples == Samples::Argb;
    StartRow(y, withAlpha ? 0xFu : kColourBytes);
    AddPixels(pixels, withAlpha);
}

void CPictureCanvas::PutPlaneRow(uint32_t y, Channel channel, const uint8_t* samples, size_t step)
{
    if (m_image.isNull() || y >= m_nSourceHeight)
        return;
    const int byte = ByteOfChannel(channel);
    // At full size each plane is written straight to its byte, so planes may arrive in whatever
    // order.
    if (!m_bReduced) {
        uchar* line = m_image.scanLine(int(y)) + byte;
        const size_t stride = size_t(m_nPixelBytes);
        for (uint32_t x = 0; x < m_nSourceWidth; ++x)
            line[x * stride] = samples[x * step];
        return;
    }
    StartRow(y, 1u << byte);
    AddBytes(samples, step, byte);
}

QImage CPictureCanvas::Finish()
{
    // The last output row is still in the sums, as no later row has pushed it out.
    if (m_bReduced)
        FlushRow();
    // Taken out before the reset, which would otherwise drop the image.
    QImage image = std::move(m_image);
    *this = CPictureCanvas();
    return image;
}
