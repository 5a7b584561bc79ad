// Shared pieces of the carving tests: the real pictures that the fixture script makes,
// image ranges, and JPEG segments. The drive image and the raw driver over it come from
// tests/support.
#pragma once

#include <cstdint>
#include <filesystem>
#include <vector>

#include "tests/support/DriveImage.h"

// `length` bytes of the image from byte `offset` of `unit`: what a cursor read must give.
Bytes ImageRange(const Bytes& image, uint32_t unit, uint32_t offset, uint32_t length);

// The folder with the pictures of make-picture-fixtures.sh, made once per build tree.
const std::filesystem::path& PictureFixtures();

// A JPEG's marker segments ahead of the scan: FF, code, and the payload with its length.
struct JpegSegment {
    uint8_t marker;
    Bytes payload;   // without the two length bytes
};
// Splits a JPEG into its segments up to the start of scan (included) and the rest.
bool SplitJpeg(const Bytes& jpeg, std::vector<JpegSegment>& segments, Bytes& scanAndRest);
Bytes JoinJpeg(const std::vector<JpegSegment>& segments, const Bytes& scanAndRest);
