// When a photo was taken, as its camera wrote it into the Exif data.
#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>

#include "engine/FileTypes.h"

// Whether finds of this kind may carry Exif data (JPEG, TIFF and the camera RAW files).
bool MayHaveDateTaken(FileTypeCode type);

// The Exif DateTimeOriginal (or, without it, DateTimeDigitized) of a JPEG, TIFF or RAW
// file's bytes, as seconds since 1970 counted as if the camera's clock were UTC (the
// Exif time has no zone; the number only orders finds). Nothing when the bytes carry no
// such date or do not parse. Any thread.
std::optional<int64_t> ReadDateTaken(const uint8_t* data, size_t size);

// Call once on the user-interface thread before ReadDateTaken runs on other threads:
// the Exif library's XMP parser is set up here.
void PrepareDateTakenReader();
