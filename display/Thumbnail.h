// The 100 x 90 thumbnail of a find for the scan page's list.
#pragma once

#include <cstdint>
#include <span>

#include <QImage>
#include <QSize>

#include "engine/FileTypes.h"

class CFSFile;
class CFindBytes;

constexpr int THUMBNAIL_WIDTH = 100;
constexpr int THUMBNAIL_HEIGHT = 90;

// A find's thumbnail and what making it learnt about the find.
struct CThumbnail {
    QImage image;              // null: the find is rejected and must not be listed
    bool bPreviewable = false; // a picture was obtained (the entry's m_bPreviewable)
    QSize pictureSize;         // the picture's own width and height; invalid when unknown
};

// Whether the thumbnail of this kind of find is made from its whole content (a picture
// decoder, or the composite of a PSD); the others read only what they need, or nothing.
bool ThumbnailNeedsContent(FileTypeCode type);

// Makes the thumbnail from the find's content (when ThumbnailNeedsContent: an empty
// content is a find that could not be read) without touching the entry. Any thread.
CThumbnail MakeThumbnail(const CFSFile& entry, std::span<const uint8_t> content);

// Makes the thumbnail of a find on the scan's worker thread (QImage only).
//
// A type with a picture decoder (DecoderTypeForFind != 0) is decoded from the find's
// bytes (read into the sweep's found-file buffer when asked for). When it decodes, the picture is fitted
// into the frame and m_bPreviewable is set; when it does not, the find is rejected: a
// null image is returned and the find must not be listed. A size of 0 is rejected too.
// A picture whose header claims more than the decoders' pixel budget is not decoded: it
// gets the type's icon, like the shell route's failures, and stays unpreviewable.
//
// Any other type goes the shell route (ExtractShellThumbnail, in memory): a thumbnail that comes
// back is centred and sets m_bPreviewable; otherwise the type's icon is drawn in the
// middle. The shell route never rejects.
//
// A find with unreadable sectors (zeros in its content) gets a damage mark in its top
// right corner; such a picture is listed with its type's icon even when it does not
// decode, because the damage is the medium's, not a sign of a false find.
//
// Type icons come from the cache that PrepareTypeIcons fills on the user-interface
// thread at start-up; it must run before a scan.
QImage RenderThumbnail(CFSFile* entry, CFindBytes& bytes);

// Composition helpers, also used by the tests: the white area with the picture placed
// by FitRect, a shell picture centred, or an icon in the middle; the frame lines on top.
QImage ComposeThumbnailFromPicture(const QImage& picture, int sourceWidth, int sourceHeight);
QImage ComposeThumbnailFromShell(const QImage& shellPicture);
QImage ComposeThumbnailFromIcon(const QImage& icon);
// The damage mark, drawn over a composed thumbnail.
void DrawDamageMark(QImage& thumbnail);
