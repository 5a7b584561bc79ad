// A find's picture as the decoders hand it out, and what one decoded picture may cost.
#pragma once

#include <cstdint>

#include <QImage>
#include <QSize>

// Every decoder checks a header against these before it allocates anything. A picture
// whose header claims more pixels than DECODE_MAX_PIXELS is not decoded at all (its find
// shows the type's icon); a decoded picture never takes more than DECODE_MAX_IMAGE_BYTES
// (a picture that would is handed out reduced).
constexpr uint64_t DECODE_MAX_PIXELS = 100'000'000;
constexpr uint64_t DECODE_MAX_IMAGE_BYTES = uint64_t(256) << 20;

inline bool WithinPixelBudget(uint64_t width, uint64_t height)
{
    return width <= DECODE_MAX_PIXELS && height <= DECODE_MAX_PIXELS && width * height <= DECODE_MAX_PIXELS;
}

struct CDecodedPicture {
    QImage image;              // upright; smaller than the source when a fit box was given
    QSize sourceSize;          // the picture's own width and height (upright)
    int bitsPerPixel = 0;      // 1, 4, 8 or 24, as the picture is stored
    bool bOverBudget = false;  // the header claims a picture beyond DECODE_MAX_PIXELS

    bool IsValid() const { return !image.isNull(); }
    static CDecodedPicture OverBudget(QSize sourceSize)
    {
        CDecodedPicture picture;
        picture.sourceSize = sourceSize;
        picture.bOverBudget = true;
        return picture;
    }
};
