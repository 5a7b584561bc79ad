// ZSoft PCX pictures, which Qt's image readers do not know.
#pragma once

#include <cstddef>
#include <cstdint>

#include "display/DecodedPicture.h"

// Decodes a PCX file from memory: 1-bit monochrome, 16 colours (1 bit x 4 planes or
// 4 bits x 1 plane), 256 colours with the palette at the end, and 24-bit RGB (8 bits x
// 3 planes, a fourth plane is ignored). The header must pass the rules the length walker
// applies (CPcxHeader). With a valid fitBox the picture comes out at the FitRect size,
// drawn while the runs are expanded; every line is still decoded, so damage shows.
// Invalid when the header is not PCX or the run-length data ends before the last scan
// line; over budget (and nothing allocated) when it claims more than DECODE_MAX_PIXELS.
CDecodedPicture DecodePcx(const uint8_t* data, size_t size, QSize fitBox = QSize());
