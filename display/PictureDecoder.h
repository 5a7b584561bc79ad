// Decoding a find's bytes in memory with the decoder its extension names.
#pragma once

#include <cstddef>
#include <cstdint>

#include <QSize>

#include "display/DecodedPicture.h"

// Decodes data[0 .. size) as the format of the decoder code (DecoderType.h), reading
// straight from the caller's memory. With a valid fitBox the decoder may return a
// reduced picture that still covers FitRect(source, fitBox) pixel for pixel (JPEG
// uses the codec's DCT scaling, our own decoders draw at that size while they decode);
// the whole file is decoded either way, so damage still shows. An invalid result when
// the code has no decoder or the bytes do not decode; an invalid result marked over
// budget, before anything is allocated for it, when the header claims more pixels than
// DECODE_MAX_PIXELS (a JPEG counts the pixels of its smallest DCT scale). Without a fit
// box a picture that would take more than DECODE_MAX_IMAGE_BYTES comes out reduced (the
// readers of Qt keep their own allocation limit instead, except JPEG). Works on QImage
// only: safe on any thread.
CDecodedPicture DecodePicture(const uint8_t* data, size_t size, int decoderCode, QSize fitBox = QSize());
