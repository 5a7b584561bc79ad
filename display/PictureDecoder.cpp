#include "display/PictureDecoder.h"

#include <mutex>

#include <QBuffer>
#include <QImageReader>

#include "display/DecoderType.h"
#include "display/FitRect.h"
#include "display/PcxDecoder.h"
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

QImage ReduceTo(const QImage& image, QSize fitBox)
{
    const QSize reduced = ReducedSize(image.size(), fitBox);
    return reduced.isValid() ? image.scaled(reduced, Qt::IgnoreAspectRatio, Qt::SmoothTransformation) : image;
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
    const QSize reduced = ReducedSize(upright, fitBox);
    if (reduced.isValid())
        reader.setScaledSize(swapped ? reduced.transposed() : reduced);

    CDecodedPicture picture;
    picture.image = reader.read();
    if (picture.image.isNull())
        return {};
    picture.sourceSize = upright.isValid() ? upright : picture.image.size();
    picture.bitsPerPixel = qstrcmp(format, "gif") == 0 ? GifBitsPerPixel(data, size) : StoredBitsPerPixel(picture.image);
    if (!reduced.isValid())
        picture.sourceSize = picture.image.size();
    return picture;
}

CDecodedPicture FromOwnDecoder(QImage image, QSize fitBox)
{
    CDecodedPicture picture;
    if (image.isNull())
        return picture;
    picture.sourceSize = image.size();
    picture.bitsPerPixel = StoredBitsPerPixel(image);
    picture.image = ReduceTo(image, fitBox);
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
        return FromOwnDecoder(DecodePcx(data, size), fitBox);
    if (decoderCode == DECODER_TGA)
        return FromOwnDecoder(DecodeTga(data, size), fitBox);
    if (decoderCode == DECODER_RAW) {
        CDecodedPicture picture = FromOwnDecoder(DecodeRaw(data, size, fitBox), fitBox);
        if (picture.IsValid())
            picture.bitsPerPixel = 24;
        return picture;
    }
    return {};
}
