// Truevision TGA pictures. Qt's reader takes only uncompressed true-colour files that
// end in the TGA 2.0 footer; cameras and older programs write plenty of others.
#pragma once

#include <cstddef>
#include <cstdint>

#include <QImage>

// Decodes colour-mapped, true-colour and grayscale TGA files, raw or run-length
// encoded (image types 1, 2, 3, 9, 10, 11), at 8, 15, 16, 24 or 32 bits per pixel,
// in any of the four origins. A null image when the header makes no sense or the
// pixel data ends early.
QImage DecodeTga(const uint8_t* data, size_t size);
