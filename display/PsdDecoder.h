// The composite (flattened) image of a Photoshop file, for the thumbnail of a PSD find.
#pragma once

#include <cstddef>
#include <cstdint>

#include <QImage>

// Decodes the merged image that Photoshop stores after the layers: raw or PackBits
// data, 8 or 16 bits per channel, in grayscale, duotone, indexed, RGB or CMYK mode.
// A null image for anything else (PSB files, bitmap, Lab and multichannel modes) and
// when the data ends early.
QImage DecodePsdComposite(const uint8_t* data, size_t size);
