// Decoding a find's bytes in memory with the decoder its extension names.
#pragma once

#include <cstddef>
#include <cstdint>

#include <QImage>
#include <QSize>

struct CDecodedPicture {
    QImage image;              // upright; smaller than the source when a fit box was given
    QSize sourceSize;          // the picture's own width and height (upright)
    int bitsPerPixel = 0;      // 1, 4, 8 or 24, as the picture is stored

    bool IsValid() const { return !image.isNull(); }
};

// Decodes data[0 .. size) as the format of the decoder code (DecoderType.h), reading
// straight from the caller's memory. With a valid fitBox the decoder may return a
// reduced picture that still covers FitRect(source, fitBox) pixel for pixel (JPEG
// uses the codec's DCT scaling); the whole file is decoded either way, so damage still
// shows. An invalid result when the code has no decoder or the bytes do not decode.
// Works on QImage only: safe on any thread.
CDecodedPicture DecodePicture(const uint8_t* data, size_t size, int decoderCode, QSize fitBox = QSize());
