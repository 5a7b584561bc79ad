// The floor a thumbnail is measured against: scaled JPEG decodes of the photo's bytes
// with nothing around them (no drive, no content copy, no composing).
#pragma once

#include <QByteArray>
#include <QSize>

// The reduced size the thumbnail code asks the JPEG reader for: the picture fitted into
// the 100 x 90 thumbnail, in the orientation the file stores (before any EXIF turn).
// Invalid when the header cannot be read. Call outside the timed part.
QSize ThumbnailRequestSize(const QByteArray& jpeg);

// Qt's JPEG reader from memory with setScaledSize(requestSize): libjpeg's DCT scaling
// plus Qt's own last step to the exact size. True when a picture came out.
bool QtScaledDecode(const QByteArray& jpeg, QSize requestSize);

// libjpeg alone at 1/8 scale into RGB rows (the smallest DCT scale, so the least work
// beyond entropy decoding any thumbnail route can do). True when every row came out.
bool LibjpegEighthDecode(const QByteArray& jpeg);
