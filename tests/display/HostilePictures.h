// Pictures whose headers claim far more than their bytes hold, made in memory: the run
// lengths of PCX and TGA and the PackBits of PSD let a few bytes stand for millions of
// pixels, and a PNG header can claim any size at all.
#pragma once

#include <QByteArray>

// A monochrome PCX of side x side pixels, every byte 0xAA, in runs of 63 (the 1 MB
// picture of 16384 x 16384 that took 1.6 GB for one thumbnail).
QByteArray MonochromePcx(int side);
// A run-length 8-bit grayscale TGA, 128 pixels of one value per packet.
QByteArray GrayRunLengthTga(int width, int height);
// A run-length 24-bit true-colour TGA, stored bottom-up.
QByteArray ColourRunLengthTga(int width, int height);
// A PackBits RGB PSD, every row one run per 128 bytes; with claimOnly the header
// claims the size and no rows follow.
QByteArray PackBitsPsd(int width, int height, bool claimOnly = false);
// A 1-bit grayscale PNG of zero bytes (one zlib stream for all rows); with
// claimOnly the header claims the size and the data holds a single row.
QByteArray MonochromePng(int width, int height, bool claimOnly = false);
