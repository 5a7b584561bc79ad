/*
 * Gets a picture out of a camera RAW file with LibRaw, trying the cheap way first. DecodeRaw opens
 * the buffer, takes the embedded preview if FromProcessed can read it and turns it by the flip
 * code. Only when that yields no image does it develop the sensor data, which takes far longer.
 * Both ways end in FromProcessed, which returns an image that owns its pixels, so the LibRaw
 * objects can be released on return.
 */
#include "display/RawDecoder.h"

#include <memory>

#include <QBuffer>
#include <QImageReader>
#include <QTransform>
#include <libraw/libraw.h>

namespace {

struct CLibRawCloser {
    void operator()(libraw_data_t* raw) const { libraw_close(raw); }
};
struct CProcessedImageFree {
    void operator()(libraw_processed_image_t* image) const { libraw_dcraw_clear_mem(image); }
};
using LibRawPtr = std::unique_ptr<libraw_data_t, CLibRawCloser>;
using ProcessedImagePtr = std::unique_ptr<libraw_processed_image_t, CProcessedImageFree>;

QImage FromProcessed(const libraw_processed_image_t& processed, QSize fitBox)
{
    if (processed.type == LIBRAW_IMAGE_JPEG) {
        QByteArray bytes = QByteArray::fromRawData(reinterpret_cast<const char*>(processed.data),
                                                   qsizetype(processed.data_size));
        QBuffer buffer(&bytes);
        buffer.open(QIODevice::ReadOnly);
        QImageReader reader(&buffer, "jpeg");
        reader.setAutoDetectImageFormat(false);
        if (fitBox.isValid()) {
            const QSize full = reader.size();
            // A 6000 x 4000 preview in a 256 x 256 box is read at 256 x 170. A very long, thin one
            // could round to 0 on its short side, hence the minimum of 1.
            if (full.width() > fitBox.width() || full.height() > fitBox.height())
                reader.setScaledSize(full.scaled(fitBox, Qt::KeepAspectRatio).expandedTo(QSize(1, 1)));
        }
        return reader.read();
    }
    if (processed.type == LIBRAW_IMAGE_BITMAP && processed.bits == 8 &&
        (processed.colors == 3 || processed.colors == 1)) {
        const int width = processed.width, height = processed.height, colours = processed.colors;
        // Widened to 64 bits before multiplying, so the product cannot overflow; 100 x 50 pixels
        // in 3 colours need 15000 bytes.
        if (uint64_t(width) * height * colours > processed.data_size)
            return {};
        const QImage::Format format = colours == 3 ? QImage::Format_RGB888 : QImage::Format_Grayscale8;
        // The wrapper does not own the bytes: copy before the processed image goes.
        return QImage(processed.data, width, height, width * colours, format).copy();
    }
    return {};
}

// LibRaw's flip codes: 3 upside down, 5 turned left, 6 turned right.
QImage Upright(const QImage& image, int flip)
{
    // Positive angles turn clockwise in image coordinates, so 270 is a quarter turn to the left.
    QTransform turn;
    switch (flip) {
    case 3: turn.rotate(180); break;
    case 5: turn.rotate(270); break;
    case 6: turn.rotate(90); break;
    default: return image;
    }
    return image.transformed(turn);
}

} // namespace

QImage DecodeRaw(const uint8_t* data, size_t size, QSize fitBox)
{
    if (!data || size == 0)
        return {};
    // Declared before the processed images, so it is closed after they are freed.
    LibRawPtr raw(libraw_init(0));
    if (!raw)
        return {};
    // LibRaw only reads the buffer; its interface is not const-correct.
    if (libraw_open_buffer(raw.get(), const_cast<uint8_t*>(data), size) != LIBRAW_SUCCESS)
        return {};

    int error = LIBRAW_SUCCESS;
    if (libraw_unpack_thumb(raw.get()) == LIBRAW_SUCCESS) {
        ProcessedImagePtr thumb(libraw_dcraw_make_mem_thumb(raw.get(), &error));
        if (thumb) {
            QImage image = FromProcessed(*thumb, fitBox);
            if (!image.isNull())
                return Upright(image, raw->sizes.flip);
        }
    }

    // No usable preview: develop the sensor data (this also turns it upright).
    raw->params.half_size = fitBox.isValid() ? 1 : 0;
    // Uses the white balance the camera recorded. Both parameters must be set before the calls
    // below, which read them.
    raw->params.use_camera_wb = 1;
    if (libraw_unpack(raw.get()) != LIBRAW_SUCCESS || libraw_dcraw_process(raw.get()) != LIBRAW_SUCCESS)
        return {};
    ProcessedImagePtr developed(libraw_dcraw_make_mem_image(raw.get(), &error));
    if (!developed)
        return {};
    // No fit box here: the developed picture is a bitmap, and FromProcessed applies the box only
    // to JPEG data.
    return FromProcessed(*developed, QSize());
}
