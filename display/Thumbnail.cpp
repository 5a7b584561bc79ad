#include "display/Thumbnail.h"

#include <exception>

#include <QPainter>

#include "display/DecoderType.h"
#include "display/FitRect.h"
#include "display/PictureDecoder.h"
#include "display/ShellThumbnail.h"
#include "display/TypeIcons.h"
#include "engine/DirEntry.h"
#include "engine/ScanObserver.h"

namespace {

const QColor kBackground(0xFF, 0xFF, 0xFF);
const QColor kOuterFrame(0xC0, 0xC0, 0xC0);
const QColor kInnerFrame(0x80, 0x80, 0x80);
const QRect kIconRect(34, 29, 32, 32);   // (34, 29) to (66, 61)
const QColor kDamageMark(0xD0, 0x20, 0x20);

QImage BlankThumbnail()
{
    QImage thumbnail(THUMBNAIL_WIDTH, THUMBNAIL_HEIGHT, QImage::Format_RGB32);
    thumbnail.fill(kBackground);
    return thumbnail;
}

// One-pixel lines along the edge, and a second frame one pixel further in.
void DrawFrame(QPainter& painter)
{
    const int w = THUMBNAIL_WIDTH, h = THUMBNAIL_HEIGHT;
    painter.fillRect(QRect(0, 0, w, 1), kOuterFrame);
    painter.fillRect(QRect(0, h - 1, w, 1), kOuterFrame);
    painter.fillRect(QRect(0, 0, 1, h), kOuterFrame);
    painter.fillRect(QRect(w - 1, 0, 1, h), kOuterFrame);
    painter.fillRect(QRect(1, 1, w - 2, 1), kInnerFrame);
    painter.fillRect(QRect(1, h - 2, w - 2, 1), kInnerFrame);
    painter.fillRect(QRect(1, 1, 1, h - 2), kInnerFrame);
    painter.fillRect(QRect(w - 2, 1, 1, h - 2), kInnerFrame);
}

// Decodes the find's bytes. An invalid picture for a read that leaves nothing, or bytes
// that do not decode.
CDecodedPicture DecodeFind(CFindBytes& bytes, int code)
{
    try {
        // Only what was read: a volume that ends early gives fewer bytes than the size.
        const std::span<const uint8_t> content = bytes.Read();
        if (content.empty())
            return {};
        return DecodePicture(content.data(), content.size(), code, QSize(THUMBNAIL_WIDTH, THUMBNAIL_HEIGHT));
    } catch (const std::exception&) {
        return {};
    }
}

} // namespace

void DrawDamageMark(QImage& thumbnail)
{
    // A red corner with a white "!" at the top right, inside the frame.
    QPainter painter(&thumbnail);
    painter.setRenderHint(QPainter::Antialiasing);
    const int right = THUMBNAIL_WIDTH - 2, top = 2, side = 22;
    const QPoint corner[3] = {QPoint(right - side, top), QPoint(right, top), QPoint(right, top + side)};
    painter.setPen(Qt::NoPen);
    painter.setBrush(kDamageMark);
    painter.drawPolygon(corner, 3);
    painter.setPen(QPen(Qt::white, 2));
    painter.drawLine(QPoint(right - 6, top + 3), QPoint(right - 6, top + 9));
    painter.drawPoint(QPoint(right - 6, top + 12));
}

QImage ComposeThumbnailFromPicture(const QImage& picture, int sourceWidth, int sourceHeight)
{
    QImage thumbnail = BlankThumbnail();
    QPainter painter(&thumbnail);
    const CFitRect fit = FitRect(uint32_t(sourceWidth), uint32_t(sourceHeight), THUMBNAIL_WIDTH, THUMBNAIL_HEIGHT);
    painter.setRenderHint(QPainter::SmoothPixmapTransform);
    painter.drawImage(QRect(fit.left, fit.top, fit.Width(), fit.Height()), picture);
    DrawFrame(painter);
    return thumbnail;
}

QImage ComposeThumbnailFromShell(const QImage& shellPicture)
{
    QImage thumbnail = BlankThumbnail();
    QPainter painter(&thumbnail);
    painter.drawImage(QPoint((THUMBNAIL_WIDTH - shellPicture.width()) / 2, (THUMBNAIL_HEIGHT - shellPicture.height()) / 2),
                      shellPicture);
    DrawFrame(painter);
    return thumbnail;
}

QImage ComposeThumbnailFromIcon(const QImage& icon)
{
    QImage thumbnail = BlankThumbnail();
    QPainter painter(&thumbnail);
    painter.setRenderHint(QPainter::SmoothPixmapTransform);
    painter.drawImage(kIconRect, icon);
    DrawFrame(painter);
    return thumbnail;
}

QImage RenderThumbnail(CFSFile* entry, CFindBytes& bytes)
{
    if (!entry || entry->m_nSize == 0)
        return {};
    const int code = DecoderTypeForFind(entry->m_nTypeCode);

    QImage thumbnail;
    if (code != DECODER_NONE) {
        const CDecodedPicture picture = DecodeFind(bytes, code);
        if (picture.bOverBudget) {
            thumbnail = ComposeThumbnailFromIcon(TypeIconImage(entry->GetType()));
        } else if (picture.IsValid()) {
            entry->m_bPreviewable = true;
            thumbnail = ComposeThumbnailFromPicture(picture.image, picture.sourceSize.width(), picture.sourceSize.height());
        } else if (entry->UnreadableBytes() != 0) {
            // Damaged by the medium, not a false find: it is listed with its type's icon,
            // so that the user can still save what is left of it.
            thumbnail = ComposeThumbnailFromIcon(TypeIconImage(entry->GetType()));
        } else {
            return {};
        }
    } else {
        const QImage shellPicture = ExtractShellThumbnail(entry, THUMBNAIL_WIDTH, THUMBNAIL_HEIGHT);
        if (!shellPicture.isNull()) {
            entry->m_bPreviewable = true;
            thumbnail = ComposeThumbnailFromShell(shellPicture);
        } else {
            thumbnail = ComposeThumbnailFromIcon(TypeIconImage(entry->GetType()));
        }
    }
    if (entry->UnreadableBytes() != 0)
        DrawDamageMark(thumbnail);
    return thumbnail;
}
