/*
 * Turns a video, an MP3 with a cover or a Photoshop file into a small picture. The find's kind
 * picks the route; video and MP3 data go through a reader function, over memory or the device,
 * which a stream object turns into the read and seek callbacks that FFmpeg expects. A wrapper
 * opens the demuxer on them, and the thumbnailer takes its frame from that demuxer. Reader, stream
 * and wrapper must outlive this work, which happens inside one call. A null image stands for
 * failure.
 */
#include "display/ShellThumbnail.h"

#include <algorithm>
#include <cctype>
#include <cstring>
#include <exception>
#include <mutex>
#include <vector>

#include <libffmpegthumbnailer/videothumbnailer.h>

extern "C" {
#include <libavformat/avformat.h>
#include <libavutil/log.h>
#include <libavutil/mem.h>
}

#include "display/FindReader.h"
#include "display/PsdDecoder.h"
#include "engine/DirEntry.h"

namespace {

// The kind of a find; one the registry does not know by code goes by its type text in
// upper case ("mov").
FileTypeCode KindOf(const CFSFile& entry)
{
    if (entry.m_nTypeCode != FT_NONE)
        return entry.m_nTypeCode;
    std::string type = entry.GetType();
    for (char& c : type)
        c = char(std::toupper(static_cast<unsigned char>(c)));
    return FileTypeForExtension(type);
}

bool IsVideoOrAudioWithCover(FileTypeCode type)
{
    return FamilyOf(type) == TypeFamily::Video || type == FT_MP3;
}

// Shrinks to fit the box, keeping the aspect; never enlarges.
QImage FitInside(const QImage& image, int width, int height)
{
    if (image.isNull() || (image.width() <= width && image.height() <= height))
        return image;
    // A 1920 x 1080 frame in a 100 x 90 box is limited by the width and becomes 100 x 56.
    return image.scaled(width, height, Qt::KeepAspectRatio, Qt::SmoothTransformation);
}

// The demuxer's view of the content: reads and seeks through the caller's reader.
struct CContentStream {
    const ContentReader* read = nullptr;
    uint64_t size = 0;
    uint64_t position = 0;

    static int Read(void* opaque, uint8_t* buffer, int bytes)
    {
        auto* stream = static_cast<CContentStream*>(opaque);
        // A seek may have left the position past the end. FFmpeg wants AVERROR_EOF, not 0, when
        // the data is over.
        if (bytes <= 0 || stream->position >= stream->size)
            return AVERROR_EOF;
        const size_t got = (*stream->read)(stream->position, buffer, size_t(bytes));
        if (got == 0)
            return AVERROR_EOF;
        stream->position += got;
        return int(got);
    }

    static int64_t Seek(void* opaque, int64_t offset, int whence)
    {
        auto* stream = static_cast<CContentStream*>(opaque);
        // FFmpeg can combine this flag with the origin, so it is cleared before whence is
        // compared.
        whence &= ~AVSEEK_FORCE;
        if (whence == AVSEEK_SIZE)
            return int64_t(stream->size);
        int64_t base = 0;
        if (whence == SEEK_CUR)
            base = int64_t(stream->position);
        else if (whence == SEEK_END)
            base = int64_t(stream->size);
        else if (whence != SEEK_SET)
            return -1;
        // Offsets can be negative: SEEK_END with -128 in 1000 bytes gives 872. A target past the
        // end is accepted, and the next Read reports the end.
        const int64_t target = base + offset;
        if (target < 0)
            return -1;
        stream->position = uint64_t(target);
        return target;
    }
};

// The demuxer over a content stream; closes what it opened.
class CStreamFormat {
public:
    // An early return leaves Get() null, which is how the caller learns of the failure; an I/O
    // context made by then is freed by the destructor.
    explicit CStreamFormat(CContentStream& stream)
    {
        constexpr int kBufferBytes = 64 * 1024;
        auto* buffer = static_cast<uint8_t*>(av_malloc(kBufferBytes));
        if (!buffer)
            return;
        m_pIo = avio_alloc_context(buffer, kBufferBytes, 0, &stream, &CContentStream::Read, nullptr,
                                   &CContentStream::Seek);
        if (!m_pIo) {
            av_free(buffer);
            return;
        }
        m_pFormat = avformat_alloc_context();
        if (!m_pFormat)
            return;
        m_pFormat->pb = m_pIo;
        m_pFormat->flags |= AVFMT_FLAG_CUSTOM_IO;
        if (avformat_open_input(&m_pFormat, nullptr, nullptr, nullptr) != 0)
            m_pFormat = nullptr;   // freed by the failed open
    }
    ~CStreamFormat()
    {
        // The demuxer goes first, since it still refers to the I/O context; with
        // AVFMT_FLAG_CUSTOM_IO it leaves that context to this class.
        if (m_pFormat)
            avformat_close_input(&m_pFormat);
        if (m_pIo) {
            // FFmpeg may have replaced the first buffer, so the one the context holds now is
            // freed; avio_context_free does not do it.
            av_freep(&m_pIo->buffer);
            avio_context_free(&m_pIo);
        }
    }
    CStreamFormat(const CStreamFormat&) = delete;
    CStreamFormat& operator=(const CStreamFormat&) = delete;

    AVFormatContext* Get() const { return m_pFormat; }

private:
    AVIOContext* m_pIo = nullptr;
    AVFormatContext* m_pFormat = nullptr;
};

} // namespace

QImage VideoThumbnail(const ContentReader& read, uint64_t size, int width, int height)
{
    // The decoders' complaints about damaged or unusual streams are not for the user.
    static std::once_flag quiet;
    std::call_once(quiet, [] { av_log_set_level(AV_LOG_QUIET); });
    // Declared before the format, so that it is destroyed after it.
    CContentStream stream{&read, size, 0};
    CStreamFormat format(stream);
    if (!format.Get())
        return {};
    try {
        // Size is the longer side; quality is unused for raw RGB output.
        ffmpegthumbnailer::VideoThumbnailer thumbnailer(std::max(width, height), false, true, 8, false);
        thumbnailer.setPreferEmbeddedMetadata(true);
        thumbnailer.setLogCallback([](ThumbnailerLogLevel, const std::string&) {});
        std::vector<uint8_t> rgb;
        // The name only tells the thumbnailer that the input can seek.
        const ffmpegthumbnailer::VideoFrameInfo info = thumbnailer.generateThumbnail("find", Rgb, rgb, format.Get());
        if (info.width <= 0 || info.height <= 0 || rgb.size() < size_t(info.width) * size_t(info.height) * 3)
            return {};
        // Wraps the vector without copying. The line length is given because QImage would
        // otherwise assume lines padded to 4 bytes: 152 instead of 150 for a width of 50.
        const QImage frame(rgb.data(), info.width, info.height, info.width * 3, QImage::Format_RGB888);
        // The conversion makes its own copy, so the result outlives the vector. A tall frame can
        // still exceed the box: 56 x 100 becomes 50 x 90.
        return FitInside(frame.convertToFormat(QImage::Format_RGB32), width, height);
    } catch (const std::exception&) {
        // Content the decoder cannot open or without a frame: no picture.
        return {};
    }
}

QImage ExtractShellThumbnail(const CFSFile& entry, std::span<const uint8_t> content, int width, int height)
{
    const FileTypeCode kind = KindOf(entry);
    if (IsVideoOrAudioWithCover(kind)) {
        if (!content.empty()) {
            // The span is captured by value, but the bytes stay the caller's.
            const ContentReader fromMemory = [content](uint64_t position, uint8_t* buffer, size_t bytes) -> size_t {
                if (position >= content.size())
                    return 0;
                const size_t n = std::min<size_t>(bytes, size_t(content.size() - position));
                std::memcpy(buffer, content.data() + position, n);
                return n;
            };
            return VideoThumbnail(fromMemory, content.size(), width, height);
        }
        const ContentReader fromDevice = [&entry](uint64_t position, uint8_t* buffer, size_t bytes) {
            return ReadFindBytesAt(entry, position, buffer, bytes);
        };
        return VideoThumbnail(fromDevice, entry.m_nSize, width, height);
    }
    // Without its bytes a PSD gives a null image; there is no device route for it.
    if (kind == FT_PSD && !content.empty())
        return DecodePsdComposite(content.data(), content.size(), QSize(width, height)).image;
    return {};
}
