// ZSoft PCX pictures, which Qt's image readers do not know.
#pragma once

#include <cstddef>
#include <cstdint>

#include <QImage>

// Decodes a PCX file from memory: 1-bit monochrome, 16 colours (1 bit x 4 planes or
// 4 bits x 1 plane), 256 colours with the palette at the end, and 24-bit RGB (8 bits x
// 3 planes, a fourth plane is ignored). A null image when the header is not PCX or the
// run-length data ends before the last scan line.
QImage DecodePcx(const uint8_t* data, size_t size);
