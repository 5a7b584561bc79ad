// The composite (flattened) image of a Photoshop file, for the thumbnail of a PSD find.
#pragma once

#include <cstddef>
#include <cstdint>

#include "display/DecodedPicture.h"

// Decodes the merged image that Photoshop stores after the layers: raw or PackBits
// data, 8 or 16 bits per channel, in grayscale, duotone, indexed, RGB or CMYK mode; the
// header rules are the length walker's (CPsdHeader). With a valid fitBox the picture
// comes out at the FitRect size, drawn plane by plane while the rows are unpacked.
// Invalid for anything else (PSB files, bitmap, Lab and multichannel modes) and when the
// data ends early; over budget (and nothing allocated) when the header claims more than
// DECODE_MAX_PIXELS.
CDecodedPicture DecodePsdComposite(const uint8_t* data, size_t size, QSize fitBox = QSize());
