// Thumbnails of finds that no picture decoder reads (video, audio, Photoshop files):
// the desktop's way of making them, from a temporary copy of the find.
#pragma once

#include <QImage>

class CFSFile;

// Writes the entry to its reserved temporary name, asks the thumbnailer of its type
// for a picture no larger than width x height (aspect kept), and deletes the copy. A
// null image when the type has no reserved name, the copy fails, or no thumbnailer
// gives a picture. Video (and the cover of an MP3) come from libffmpegthumbnailer,
// Photoshop files from their stored composite image. Safe on the worker thread.
QImage ExtractShellThumbnail(CFSFile* entry, int width, int height);

// The same from a file that already exists; extension picks the thumbnailer.
QImage ThumbnailFromFile(const QString& path, const QString& extension, int width, int height);
