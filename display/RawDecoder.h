// Camera RAW files (CR2, NEF, PEF, ORF, RAF, DNG, ...) through LibRaw.
#pragma once

#include <cstddef>
#include <cstdint>

#include <QImage>
#include <QSize>

// The picture of a RAW file in memory: the camera's embedded preview when there is
// one (turned upright), otherwise LibRaw's own development of the sensor data (at half
// size when fitBox is given, since a thumbnail needs no more). A null image when LibRaw
// does not know the file or cannot read it.
QImage DecodeRaw(const uint8_t* data, size_t size, QSize fitBox);
