// The picture that our own decoders draw into, one source row at a time, at the size it
// is handed out: the source's own size, or smaller when a fit box asks for a thumbnail or
// the picture would take more than DECODE_MAX_IMAGE_BYTES. A reduced picture averages
// the source pixels that fall on each of its pixels and holds one row of sums only, so a
// decode costs the handed-out picture and a few rows, whatever size the header claims.
#pragma once

#include <cstddef>
#include <cstdint>
#include <vector>

#include <QImage>
#include <QList>
#include <QSize>

class CPictureCanvas {
public:
    // What the decoder delivers per pixel.
    enum class Samples {
        Indexed,   // one byte, an index into the colour table
        Gray,      // one byte
        Rgb,       // a QRgb (or one plane per channel, see PutPlaneRow)
        Argb,      // a QRgb with alpha
    };
    // The channels of PutPlaneRow.
    enum Channel { RED = 0, GREEN = 1, BLUE = 2, FOURTH = 3 };

    // The size a picture of width x height is handed out at (see above); an empty size
    // when width x height is over DECODE_MAX_PIXELS. Pure.
    static QSize PlanSize(uint32_t width, uint32_t height, Samples samples, QSize fitBox);

    // Plans the size and allocates the picture (32-bit pictures start opaque white).
    // False when the source is over the pixel budget (OverBudget() then tells) or the
    // memory cannot be had.
    bool Begin(uint32_t width, uint32_t height, Samples samples, QSize fitBox, const QList<QRgb>& colours = {});
    bool OverBudget() const { return m_bOverBudget; }
    bool IsReduced() const { return m_bReduced; }

    // Source rows. Within one pass rows come in either direction (top-down or bottom-up),
    // each once; a planar format sends each channel's plane as a pass of its own.
    // Indexed or Gray: the byte of pixel x is samples[x * step].
    void PutIndexRow(uint32_t y, const uint8_t* samples, size_t step = 1);
    // Rgb or Argb.
    void PutRgbRow(uint32_t y, const QRgb* pixels);
    // One channel of a planar Rgb picture (FOURTH is free for the decoder's own use,
    // such as CMYK's black before the conversion); on a Gray canvas any channel is the
    // gray value. The byte of pixel x is samples[x * step].
    void PutPlaneRow(uint32_t y, Channel channel, const uint8_t* samples, size_t step);

    // The finished picture; the canvas is empty afterwards.
    QImage Finish();

private:
    // Reduction: moves to the picture row of source row y (writing out the one before)
    // and counts a source row for the bytes in byteMask; then adds a row's samples.
    void StartRow(uint32_t y, unsigned byteMask);
    void AddBytes(const uint8_t* samples, size_t step, int byte);
    void AddPixels(const QRgb* pixels, bool withAlpha);
    void FlushRow();
    int ByteOfChannel(Channel channel) const;

    QImage m_image;
    QList<QRgb> m_colours;
    Samples m_eSamples = Samples::Rgb;
    uint32_t m_nSourceWidth = 0;
    uint32_t m_nSourceHeight = 0;
    bool m_bOverBudget = false;
    bool m_bReduced = false;

    // Reduction: which picture column each source column falls on, how many source
    // columns each picture column gathers, the sums of the picture row being gathered
    // (per byte of a picture pixel) and how many source rows each byte has had.
    int m_nPixelBytes = 4;
    std::vector<uint32_t> m_outColumn;
    std::vector<uint32_t> m_columnCount;
    std::vector<uint64_t> m_sums;
    std::vector<QRgb> m_row;   // an indexed row in colours
    uint32_t m_rowCount[4] = {};
    int64_t m_nCurrentRow = -1;
};
