/*
 * Supplies expected bytes and pictures for the carving tests. A byte range is copied straight from
 * the image in memory, to compare with what a read gives. The picture folder is prepared on first
 * use and shared afterwards. JPEG splitting and joining are a pair: a test can change segments
 * between them, and the lengths are computed anew.
 */
#include "CarvingTestSupport.h"

#include "tests/support/Fixtures.h"

// The range must lie inside the image, as nothing here checks it.
Bytes ImageRange(const Bytes& image, uint32_t unit, uint32_t offset, uint32_t length)
{
    const size_t start = static_cast<size_t>(unit) * CDriveImage::kUnitBytes + offset;
    return Bytes(image.begin() + static_cast<std::ptrdiff_t>(start),
                 image.begin() + static_cast<std::ptrdiff_t>(start + length));
}

const std::filesystem::path& PictureFixtures()
{
    static const std::filesystem::path folder = MakeFixtureFolder(
        SNAPMEND_PICTURE_FIXTURES, SNAPMEND_PICTURE_FIXTURE_SCRIPT, "ImageMagick and exiftool");
    return folder;
}

bool SplitJpeg(const Bytes& jpeg, std::vector<JpegSegment>& segments, Bytes& scanAndRest)
{
    segments.clear();
    if (jpeg.size() < 4 || jpeg[0] != 0xFF || jpeg[1] != 0xD8)
        return false;
    size_t at = 2;
    while (at + 4 <= jpeg.size() && jpeg[at] == 0xFF) {
        const uint8_t marker = jpeg[at + 1];
        // The length counts its own two bytes but not the marker: 00 10 means 16, so 14 bytes of
        // payload, and the next marker is 18 bytes on.
        const size_t length = (static_cast<size_t>(jpeg[at + 2]) << 8) | jpeg[at + 3];
        if (length < 2 || at + 2 + length > jpeg.size())
            return false;
        if (marker == 0xDA) {
            scanAndRest.assign(jpeg.begin() + static_cast<std::ptrdiff_t>(at), jpeg.end());
            return true;
        }
        segments.push_back({marker, Bytes(jpeg.begin() + static_cast<std::ptrdiff_t>(at + 4),
                                          jpeg.begin() + static_cast<std::ptrdiff_t>(at + 2 + length))});
        at += 2 + length;
    }
    // Without a start of scan the split fails, though `segments` may already hold some entries.
    return false;
}

Bytes JoinJpeg(const std::vector<JpegSegment>& segments, const Bytes& scanAndRest)
{
    Bytes out = {0xFF, 0xD8};
    for (const JpegSegment& segment : segments) {
        const size_t length = segment.payload.size() + 2;
        out.insert(out.end(), {0xFF, segment.marker, static_cast<uint8_t>(length >> 8),
                               static_cast<uint8_t>(length & 0xFF)});
        out.insert(out.end(), segment.payload.begin(), segment.payload.end());
    }
    out.insert(out.end(), scanAndRest.begin(), scanAndRest.end());
    return out;
}
