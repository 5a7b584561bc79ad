#include "display/PictureDecoder.h"

#include <algorithm>
#include <mutex>

#include <QBuffer>
#include <QImageReader>

#include "display/DecoderType.h"
#include "display/FitRect.h"
#include "display/PcxDecoder.h"
#include "display/PictureCanvas.h"
#include "display/RawDecoder.h"
#include "display/TgaDecoder.h"

namespace {

// Large photos and scans exceed Qt's default limit for one decoded picture.
constexpr int kAllocationLimitMB = 1024;

const char* QtFormatFor(int code)
{
    switch (code) {
    case DECODER_BMP: return "bmp";
    case DECODER_GIF: return "gif";
    case DECODER_JPEG: return "jpeg";
    case DECODER_PNG: return "png";
    case DECODER_ICO: return "ico";
    case DECODER_TIFF: return "tiff";
    case DECODER_WBMP: return "wbmp";
    default: return nullptr;   // PCX, TGA and RAW are ours; WMF/EMF has no reader here
    }
}

// GIF pictures are always indexed, whatever format Qt hands them out in: the bits of
// the global colour table (byte 10 of the logical screen descriptor) tell.
int GifBitsPerPixel(const uint8_t* data, size_t size)
{
    constexpr size_t kScreenDescriptorFlags = 10;
    if (size <= kScreenDescriptorFlags || !(data[kScreenDescriptorFlags] & 0x80))
        return 8;
    const int tableBits = (data[kScreenDescriptorFlags] & 0x07) + 1;
    return tableBits <= 1 ? 1 : tableBits <= 4 ? 4 : 8;
}

int StoredBitsPerPixel(const QImage& image)
{
    switch (image.format()) {
    case QImage::Format_Mono:
    case QImage::Format_MonoLSB:
        return 1;
    case QImage::Format_Indexed8:
        return image.colorCount() <= 2 ? 1 : image.colorCount() <= 16 ? 4 : 8;
    case QImage::Format_Grayscale8:
    case QImage::Format_Grayscale16:
    case QImage::Format_Alpha8:
        return 8;
    default:
        return 24;
    }
}

// The reduced size to ask a reader for: the fitted rectangle when it is smaller than
// the picture, else nothing (small pictures are used as they are).
QSize ReducedSize(QSize source, QSize fitBox)
{
    if (!fitBox.isValid() || source.isEmpty())
        return QSize();
    const CFitRect fit = FitRect(uint32_t(source.width()), uint32_t(source.height()), uint32_t(fitBox.width()),
                                 uint32_t(fitBox.height()));
    if (fit.Width() >= source.width() || fit.Height() >= source.height())
        return QSize();
    return QSize(std::max(1, fit.Width()), std::max(1, fit.Height()));
}

// A decoded picture brought down to the fit box a band of rows at a time, so that a
// picture in few bits per pixel is never converted to 32 bits as a whole.
QImage ReduceTo(const QImage& image, QSize fitBox)
{
    if (!fitBox.isValid() || image.isNull())
        return image;
    const bool alpha = image.hasAlphaChannel();
    const CPictureCanvas::Samples samples = alpha ? CPictureCanvas::Samples::Argb : CPictureCanvas::Samples::Rgb;
    const uint32_t width = uint32_t(image.width()), height = uint32_t(image.height());
    const QSize planned = CPictureCanvas::PlanSize(width, height, samples, fitBox);
    if (planned.isEmpty() || planned == image.size())
        return image;
    CPictureCanvas canvas;
    if (!canvas.Begin(width, height, samples, fitBox))
        return {};
    const QImage::Format format = alpha ? QImage::Format_ARGB32 : QImage::Format_RGB32;
    constexpr int kBandRows = 64;
    for (int top = 0; top < image.height(); top += kBandRows) {
        const int rows = std::min(kBandRows, image.height() - top);
        const QImage band = image.format() == format ? image : image.copy(0, top, image.width(), rows).convertToFormat(format);
        const int first = image.format() == format ? top : 0;
        for (int r = 0; r < rows; ++r)
            canvas.PutRgbRow(uint32_t(top + r), reinterpret_cast<const QRgb*>(band.constScanLine(first + r)));
    }
    return canvas.Finish();
}

// libjpeg decodes straight from the coefficients at 1/1, 1/2, 1/4 or 1/8 of the size; Qt
// picks the largest of these that still gives at least the size asked for.
int JpegScaleFor(QSize stored, QSize asked)
{
    if (!asked.isValid() || asked.isEmpty())
        return 1;
    const int ratio = std::min(stored.width() / asked.width(), stored.height() / asked.height());
    return ratio >= 8 ? 8 : ratio >= 4 ? 4 : ratio >= 2 ? 2 : 1;
}

uint64_t JpegDecodedBytes(QSize stored, int scale)
{
    const uint64_t width = (uint64_t(stored.width()) + scale - 1) / scale;
    const uint64_t height = (uint64_t(stored.height()) + scale - 1) / scale;
    return width * height * 4;
}

CDecodedPicture DecodeWithQt(const uint8_t* data, size_t size, const char* format, QSize fitBox)
{
    static std::once_flag limitOnce;
    std::call_once(limitOnce, [] { QImageReader::setAllocationLimit(kAllocationLimitMB); });

    // A view of the caller's bytes, not a copy.
    QByteArray bytes = QByteArray::fromRawData(reinterpret_cast<const char*>(data), qsizetype(size));
    QBuffer buffer(&bytes);
    buffer.open(QIODevice::ReadOnly);
    QImageReader reader(&buffer, format);
    reader.setAutoDetectImageFormat(false);
    reader.setAutoTransform(true);

    // The header sizes are before any EXIF turn; a turn by 90 degrees swaps them.
    const QSize stored = reader.size();
    const bool swapped = reader.transformation() & QImageIOHandler::TransformationRotate90;
    const QSize upright = swapped ? stored.transposed() : stored;
    QSize reduced = ReducedSize(upright, fitBox);
    // Only the JPEG reader decodes at a smaller size; the others decode the whole
    // picture and scale it afterwards, which is left to ReduceTo.
    const bool scalesWhileDecoding = qstrcmp(format, "jpeg") == 0;
    if (stored.isValid() && scalesWhileDecoding) {
        // What the codec allocates must fit the byte budget: else a smaller DCT scale.
        const QSize asked = reduced.isValid() ? (swapped ? reduced.transposed() : reduced) : QSize();
        int scale = JpegScaleFor(stored, asked);
        while (scale < 8 && JpegDecodedBytes(stored, scale) > DECODE_MAX_IMAGE_BYTES)
            scale *= 2;
        if (JpegDecodedBytes(stored, scale) > DECODE_MAX_IMAGE_BYTES ||
            !WithinPixelBudget(uint64_t(stored.width()) / scale, uint64_t(stored.height()) / scale))
            return CDecodedPicture::OverBudget(upright);
        if (scale > JpegScaleFor(stored, asked)) {
            const QSize scaled(std::max(1, stored.width() / scale), std::max(1, stored.height() / scale));
            reduced = swapped ? scaled.transposed() : scaled;
        }
    } else if (stored.isValid() && !WithinPixelBudget(uint64_t(stored.width()), uint64_t(stored.height()))) {
        return CDecodedPicture::OverBudget(upright);
    }
    if (reduced.isValid() && scalesWhileDecoding)
        reader.setScaledSize(swapped ? reduced.transposed() : reduced);

    CDecodedPicture picture;
    picture.image = reader.read();
    if (picture.image.isNull())
        return {};
    picture.bitsPerPixel = qstrcmp(format, "gif") == 0 ? GifBitsPerPixel(data, size) : StoredBitsPerPixel(picture.image);
    if (scalesWhileDecoding) {
        picture.sourceSize = reduced.isValid() ? upright : picture.image.size();
    } else {
        picture.sourceSize = picture.image.size();
        picture.image = ReduceTo(picture.image, fitBox);
        if (picture.image.isNull())
            return {};
    }
    return picture;
}

} // namespace

CDecodedPicture DecodePicture(const uint8_t* data, size_t size, int decoderCode, QSize fitBox)
{
    if (!data || size == 0)
        return {};
    if (const char* format = QtFormatFor(decoderCode))
        return DecodeWithQt(data, size, format, fitBox);
    if (decoderCode == DECODER_PCX)
        return DecodePcx(data, size, fitBox);
    if (decoderCode == DECODER_TGA)
        return DecodeTga(data, size, fitBox);
    if (decoderCode == DECODER_RAW) {
        CDecodedPicture picture;
        picture.image = DecodeRaw(data, size, fitBox);
        if (!picture.IsValid())
            return {};
        picture.sourceSize = picture.image.size();
        picture.bitsPerPixel = 24;
        picture.image = ReduceTo(picture.image, fitBox);
        return picture;
    }
    return {};
}
