// Truevision TGA pictures. Qt's reader takes only uncompressed true-colour files that
// end in the TGA 2.0 footer; cameras and older programs write plenty of others.
#pragma once

#include <cstddef>
#include <cstdint>

#include "display/DecodedPicture.h"

// Decodes colour-mapped, true-colour and grayscale TGA files, raw or run-length
// encoded (image types 1, 2, 3, 9, 10, 11), at 8, 15, 16, 24 or 32 bits per pixel,
// in any of the four origins; the header rules are the length walker's (CTgaHeader),
// with indices and grey of 8 bits only.
// With a valid fitBox the picture comes out at the FitRect size, drawn while the pixels
// are read; every pixel is still read, so damage shows. Invalid when the header makes no
// sense or the pixel data ends early; over budget (and nothing allocated) when it claims
// more than DECODE_MAX_PIXELS.
CDecodedPicture DecodeTga(const uint8_t* data, size_t size, QSize fitBox = QSize());
