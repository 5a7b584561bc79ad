// Thumbnails of finds that no picture decoder reads (video, audio, Photoshop files),
// made in memory: a video is read from its device as the decoder asks for it, a
// Photoshop file's stored composite from its bytes. Nothing is written to any disk.
#pragma once

#include <cstdint>
#include <functional>
#include <span>

#include <QImage>

class CFSFile;

// A picture no larger than width x height (aspect kept), or a null image when the type
// has no thumbnailer or none comes out. content: the find's bytes when the caller has
// them (a PSD needs them; a video is read from them, else from the device). Video (and
// the cover of an MP3) come from libffmpegthumbnailer over a reader of the find, PSD
// files from their stored composite image. Any thread.
QImage ExtractShellThumbnail(const CFSFile& entry, std::span<const uint8_t> content, int width, int height);

// A video's frame (or an MP3's cover) read through `read` (position, buffer, bytes ->
// bytes read) from content of `size` bytes.
using ContentReader = std::function<size_t(uint64_t, uint8_t*, size_t)>;
QImage VideoThumbnail(const ContentReader& read, uint64_t size, int width, int height);
