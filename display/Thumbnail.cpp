/*
 * Builds the fixed-size list picture of a find and settles whether the find is kept.
 * RenderThumbnail fetches the bytes if the kind needs them, MakeThumbnail has the picture composed
 * and adds the damage mark, and composing takes either a picture decoder or the shell route, with
 * the type's icon to fall back on in certain cases. A composed picture starts as a white area,
 * takes one image and gets its frame last. A null image carries a rejection up through these
 * layers.
 */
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
// The middle of the area: (100 - 32) / 2 = 34 and (90 - 32) / 2 = 29.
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

} // namespace

void DrawDamageMark(QImage& thumbnail)
{
    // A red corner with a white "!" at the top right, inside the frame.
    QPainter painter(&thumbnail);
    painter.setRenderHint(QPainter::Antialiasing);
    const int right = THUMBNAIL_WIDTH - 2, top = 2, side = 22;
    // The triangle (76, 2), (98, 2), (98, 24); the stroke of the "!" stands at x = 92.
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
    // The proportions come from the source's size, since the picture passed in may already be
    // reduced and rounded.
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
    // Drawn unscaled, so the caller has to keep it within the area: 100 x 56 lands at (0, 17).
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

bool ThumbnailNeedsContent(FileTypeCode type)
{
    // A PSD is named apart because the shell route reads its composite from bytes in memory.
    return DecoderTypeForFind(type) != DECODER_NONE || type == FT_PSD;
}

namespace {

CThumbnail ComposeThumbnail(const CFSFile& entry, std::span<const uint8_t> content)
{
    CThumbnail result;
    // The image stays null, which the callers take as a rejection; the same holds for the other
    // returns that set no image.
    if (entry.m_nSize == 0)
        return result;
    const int code = DecoderTypeForFind(entry.m_nTypeCode);

    if (code != DECODER_NONE) {
        // Only what was read: a volume that ends early gives fewer bytes than the size.
        if (content.empty())
            return result;
        CDecodedPicture picture;
        try {
            picture = DecodePicture(content.data(), content.size(), code, QSize(THUMBNAIL_WIDTH, THUMBNAIL_HEIGHT));
        } catch (const std::exception&) {
            return result;
        }
        // Set before the checks, so that a picture over the budget still reports its claimed size
        // although it only gets an icon.
        result.pictureSize = picture.sourceSize;
        if (picture.bOverBudget) {
            result.image = ComposeThumbnailFromIcon(TypeIconImage(entry.GetType()));
            return result;
        }
        if (!picture.IsValid()) {
            // Damaged by the medium, not a false find: it is listed with its type's icon,
            // so that the user can still save what is left of it.
            if (entry.UnreadableBytes() != 0)
                result.image = ComposeThumbnailFromIcon(TypeIconImage(entry.GetType()));
            return result;
        }
        result.bPreviewable = true;
        result.image = ComposeThumbnailFromPicture(picture.image, picture.sourceSize.width(), picture.sourceSize.height());
        return result;
    }

    // Reached only by types without a picture decoder. A failure here ends in the icon, so the
    // find stays listed.
    const QImage shellPicture = ExtractShellThumbnail(entry, content, THUMBNAIL_WIDTH, THUMBNAIL_HEIGHT);
    if (!shellPicture.isNull()) {
        result.bPreviewable = true;
        result.image = ComposeThumbnailFromShell(shellPicture);
        return result;
    }
    result.image = ComposeThumbnailFromIcon(TypeIconImage(entry.GetType()));
    return result;
}

} // namespace

CThumbnail MakeThumbnail(const CFSFile& entry, std::span<const uint8_t> content)
{
    CThumbnail result = ComposeThumbnail(entry, content);
    // A rejected find has no image to paint on, hence the null test. Icons get the mark as well as
    // pictures.
    if (!result.image.isNull() && entry.UnreadableBytes() != 0)
        DrawDamageMark(result.image);
    return result;
}

QImage RenderThumbnail(CFSFile* entry, CFindBytes& bytes)
{
    // Tested before the content is asked for, so an empty find costs no read.
    if (!entry || entry->m_nSize == 0)
        return {};
    std::span<const uint8_t> content;
    if (ThumbnailNeedsContent(entry->m_nTypeCode)) {
        try {
            content = bytes.Read();
        } catch (const std::exception&) {
            // A read that throws rejects the find.
            return {};
        }
    }
    const CThumbnail thumbnail = MakeThumbnail(*entry, content);
    // The flag is only raised here: a later attempt that fails does not take it back.
    if (thumbnail.bPreviewable)
        entry->m_bPreviewable = true;
    return thumbnail.image;
}
