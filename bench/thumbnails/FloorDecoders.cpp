/*
 * Scales JPEG bytes held in memory down by two routes, through Qt's image reader and through
 * libjpeg directly, and reports only whether pixels came out. The target size for the Qt route is
 * worked out separately from the header, so that step can stay out of a timing. No state outlives
 * a call, and the caller's byte array must stay alive and unchanged during one.
 */
#include "FloorDecoders.h"

#include <algorithm>
#include <csetjmp>
#include <cstdio>

#include <QBuffer>
#include <QImage>
#include <QImageReader>
#include <jpeglib.h>

#include "display/FitRect.h"
#include "display/Thumbnail.h"

namespace {

// A view of the bytes, not a copy, as the thumbnail code reads the found-file buffer.
class CMemoryReader {
public:
    explicit CMemoryReader(const QByteArray& jpeg)
        : m_bytes(QByteArray::fromRawData(jpeg.constData(), jpeg.size())), m_buffer(&m_bytes)
    {
        m_buffer.open(QIODevice::ReadOnly);
        m_reader.setDevice(&m_buffer);
        m_reader.setFormat("jpeg");
        m_reader.setAutoDetectImageFormat(false);
    }
    QImageReader& Reader() { return m_reader; }

private:
    // Declaration order matters: the buffer points at the bytes and the reader at the buffer, so
    // destruction in reverse order never leaves a dangling pointer.
    QByteArray m_bytes;
    QBuffer m_buffer;
    QImageReader m_reader;
};

// libjpeg reports a fatal error by calling error_exit, which must not return.
struct CJpegErrorJump {
    // Must stay the first member, since JumpOnError casts libjpeg's pointer to it back to the
    // whole struct.
    jpeg_error_mgr manager;
    std::jmp_buf jump;
};

[[noreturn]] void JumpOnError(j_common_ptr info)
{
    std::longjmp(reinterpret_cast<CJpegErrorJump*>(info->err)->jump, 1);
}

void IgnoreMessage(j_common_ptr) {}

} // namespace

QSize ThumbnailRequestSize(const QByteArray& jpeg)
{
    CMemoryReader memory(jpeg);
    QImageReader& reader = memory.Reader();
    reader.setAutoTransform(true);
    const QSize stored = reader.size();
    if (!stored.isValid())
        return {};
    // The Rotate90 bit is also set in the 270-degree and the mirrored quarter turns, so this one
    // test covers each case where width and height swap.
    const bool turned = reader.transformation() & QImageIOHandler::TransformationRotate90;
    const QSize upright = turned ? stored.transposed() : stored;
    const CFitRect fit = FitRect(uint32_t(upright.width()), uint32_t(upright.height()), THUMBNAIL_WIDTH, THUMBNAIL_HEIGHT);
    const QSize fitted(std::max(1, fit.Width()), std::max(1, fit.Height()));
    // The reader scales before it turns, so the size goes back to stored orientation: 4000 x 3000
    // with a quarter turn is fitted as 3000 x 4000, then swapped to landscape again.
    return turned ? fitted.transposed() : fitted;
}

bool QtScaledDecode(const QByteArray& jpeg, QSize requestSize)
{
    CMemoryReader memory(jpeg);
    memory.Reader().setScaledSize(requestSize);
    return !memory.Reader().read().isNull();
}

bool LibjpegEighthDecode(const QByteArray& jpeg)
{
    jpeg_decompress_struct info;
    CJpegErrorJump error;
    info.err = jpeg_std_error(&error.manager);
    error.manager.error_exit = JumpOnError;
    error.manager.output_message = IgnoreMessage;
    // A fatal error in the calls below lands here a second time with a nonzero value.
    if (setjmp(error.jump)) {
        jpeg_destroy_decompress(&info);
        return false;
    }
    jpeg_create_decompress(&info);
    jpeg_mem_src(&info, reinterpret_cast<const unsigned char*>(jpeg.constData()), static_cast<unsigned long>(jpeg.size()));
    jpeg_read_header(&info, TRUE);
    info.scale_num = 1;
    info.scale_denom = 8;
    info.out_color_space = JCS_RGB;
    // The output width and component count are settled by this call, so the row is allocated after
    // it: a photo 4000 wide gives 500 pixels of 3 bytes.
    jpeg_start_decompress(&info);
    // The row lives in libjpeg's own pool, so a jump leaves nothing of ours to free.
    JSAMPARRAY rows = (*info.mem->alloc_sarray)(reinterpret_cast<j_common_ptr>(&info), JPOOL_IMAGE,
                                                info.output_width * JDIMENSION(info.output_components), 1);
    while (info.output_scanline < info.output_height)
        jpeg_read_scanlines(&info, rows, 1);
    const bool whole = info.output_scanline == info.output_height;
    jpeg_finish_decompress(&info);
    jpeg_destroy_decompress(&info);
    return whole;
}
