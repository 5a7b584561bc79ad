#include "display/ShellThumbnail.h"

#include <exception>
#include <vector>

#include <QFile>
#include <libffmpegthumbnailer/videothumbnailer.h>

#include "display/PsdDecoder.h"
#include "display/ShellTempNames.h"
#include "engine/DirEntry.h"

namespace {

bool IsVideoOrAudioWithCover(const QString& extension)
{
    static const QStringList kTypes = {QStringLiteral("3GP"), QStringLiteral("3G2"), QStringLiteral("ASF"),
                                       QStringLiteral("AVI"), QStringLiteral("M4V"), QStringLiteral("MOV"),
                                       QStringLiteral("MP4"), QStringLiteral("MPG"), QStringLiteral("WMV"),
                                       QStringLiteral("MP3")};
    return kTypes.contains(extension.toUpper());
}

// Shrinks to fit the box, keeping the aspect; never enlarges.
QImage FitInside(const QImage& image, int width, int height)
{
    if (image.isNull() || (image.width() <= width && image.height() <= height))
        return image;
    return image.scaled(width, height, Qt::KeepAspectRatio, Qt::SmoothTransformation);
}

QImage VideoFrame(const QString& path, int width, int height)
{
    try {
        // Size is the longer side; quality is unused for raw RGB output.
        ffmpegthumbnailer::VideoThumbnailer thumbnailer(std::max(width, height), false, true, 8, false);
        thumbnailer.setPreferEmbeddedMetadata(true);
        thumbnailer.setLogCallback([](ThumbnailerLogLevel, const std::string&) {});
        std::vector<uint8_t> rgb;
        const ffmpegthumbnailer::VideoFrameInfo info =
            thumbnailer.generateThumbnail(QFile::encodeName(path).toStdString(), Rgb, rgb);
        if (info.width <= 0 || info.height <= 0 || rgb.size() < size_t(info.width) * size_t(info.height) * 3)
            return {};
        const QImage frame(rgb.data(), info.width, info.height, info.width * 3, QImage::Format_RGB888);
        return FitInside(frame.convertToFormat(QImage::Format_RGB32), width, height);
    } catch (const std::exception&) {
        // A file the decoder cannot open or without a frame: no picture.
        return {};
    }
}

QImage PhotoshopComposite(const QString& path, int width, int height)
{
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly))
        return {};
    const qint64 size = file.size();
    const uchar* mapped = size > 0 ? file.map(0, size) : nullptr;
    if (!mapped)
        return {};
    return DecodePsdComposite(mapped, size_t(size), QSize(width, height)).image;
}

} // namespace

QImage ThumbnailFromFile(const QString& path, const QString& extension, int width, int height)
{
    if (IsVideoOrAudioWithCover(extension))
        return VideoFrame(path, width, height);
    if (extension.compare(QLatin1String("PSD"), Qt::CaseInsensitive) == 0)
        return PhotoshopComposite(path, width, height);
    return {};
}

QImage ExtractShellThumbnail(CFSFile* entry, int width, int height)
{
    CShellTempFile copy;
    QImage picture;
    if (WriteShellTempFile(entry, copy))
        picture = ThumbnailFromFile(copy.fullPath, QString::fromStdString(entry->GetType()), width, height);
    if (!copy.fullPath.isEmpty())
        QFile::remove(copy.fullPath);
    return picture;
}
