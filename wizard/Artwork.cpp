/*
 * Supplies the wizard's pictures and icons from the embedded resources. The loading functions call
 * InitArtwork first, directly or through WizardWatermark, because the resource paths resolve only
 * after registration, so callers need no set-up call. File-type icons are sought in the desktop
 * theme first and in the embedded drawings last.
 */
#include "wizard/Artwork.h"

#include <QMimeDatabase>
#include <QPainter>

#include <algorithm>

// Outside any namespace, as the resource registration requires.
static void InitSnapmendResources()
{
    Q_INIT_RESOURCE(snapmend);
}

void InitArtwork()
{
    // A static's initialiser runs once, on the first call, so repeated calls cost next to nothing.
    static const bool done = [] {
        InitSnapmendResources();
        // Desktops without an icon theme of their own still find file-type icons.
        if (QIcon::fallbackThemeName().isEmpty() || QIcon::fallbackThemeName() == QLatin1String("hicolor"))
            QIcon::setFallbackThemeName(QStringLiteral("Adwaita"));
        return true;
    }();
    (void)done;
}

QIcon ProgramIcon()
{
    InitArtwork();
    QIcon icon;
    for (int size : {16, 24, 32, 48, 256})
        icon.addFile(QStringLiteral(":/snapmend/icons/snapmend-%1.png").arg(size), QSize(size, size));
    return icon;
}

QPixmap WizardWatermark()
{
    InitArtwork();
    return QPixmap(QStringLiteral(":/snapmend/bitmaps/watermark.png"));
}

QPixmap WizardWatermarkStrip(int height)
{
    const QPixmap picture = WizardWatermark();
    // The strip is never shorter than the picture: for a picture 290 high, asking for 100 still
    // gives 290.
    QPixmap strip(picture.width(), std::max(height, picture.height()));
    // Below the picture its last row's colour goes on, so a tall window shows one band.
    strip.fill(picture.toImage().pixelColor(picture.width() / 2, picture.height() - 1));
    QPainter painter(&strip);
    painter.drawPixmap(0, 0, picture);
    return strip;
}

QPixmap WizardHeader()
{
    InitArtwork();
    return QPixmap(QStringLiteral(":/snapmend/bitmaps/header.png"));
}

QIcon DeviceIcon(int index)
{
    InitArtwork();
    static const char* const names[] = {"drive-fixed", "drive-removable", "drive-physical", "disk-image"};
    // The names stand in the order of DeviceIconIndex; a new entry must also raise this limit.
    // Other indexes give a null icon.
    if (index < 0 || index > 3)
        return {};
    return QIcon(QStringLiteral(":/snapmend/icons/%1.png").arg(QLatin1String(names[index])));
}

QPixmap PlaceholderThumbnail()
{
    InitArtwork();
    return QPixmap(QStringLiteral(":/snapmend/icons/placeholder.png"));
}

QList<QPixmap> ScanAnimationFrames()
{
    InitArtwork();
    QList<QPixmap> frames;
    // Frames count up from scan-00, and the first missing number ends the list, so a gap in the
    // numbering would cut off the frames after it.
    for (int n = 0;; ++n) {
        QPixmap frame(QStringLiteral(":/snapmend/animation/scan-%1.png").arg(n, 2, 10, QLatin1Char('0')));
        if (frame.isNull())
            break;
        frames << frame;
    }
    return frames;
}

QIcon FileTypeIcon(const QString& extension)
{
    InitArtwork();
    static QMimeDatabase mimeDatabase;
    // MatchExtension looks at the name alone, so no file "foo" has to exist.
    const QMimeType type = mimeDatabase.mimeTypeForFile(QStringLiteral("foo.") + extension, QMimeDatabase::MatchExtension);
    QIcon icon = QIcon::fromTheme(type.iconName());
    if (icon.isNull())
        icon = QIcon::fromTheme(type.genericIconName());
    if (!icon.isNull())
        return icon;
    // Whatever is neither sound nor video, an unknown extension included, gets the picture
    // drawing.
    const QString name = type.name();
    const char* own = name.startsWith(QLatin1String("audio/")) ? "type-audio"
                    : name.startsWith(QLatin1String("video/")) ? "type-video"
                                                               : "type-image";
    return QIcon(QStringLiteral(":/snapmend/icons/%1.png").arg(QLatin1String(own)));
}
