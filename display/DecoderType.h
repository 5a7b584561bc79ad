// Which picture decoder reads a find, chosen from its extension alone.
#pragma once

#include <string_view>

#include "engine/FileTypes.h"

// The decoder codes. 0 sends a find down the shell route (video frame or Photoshop
// composite made in memory, else the type icon); 512 and above name formats that are
// never decoded.
enum : int {
    DECODER_NONE = 0,
    DECODER_BMP = 1,
    DECODER_GIF = 2,
    DECODER_JPEG = 3,
    DECODER_PNG = 4,
    DECODER_ICO = 5,
    DECODER_TIFF = 6,
    DECODER_TGA = 7,
    DECODER_PCX = 8,
    DECODER_WBMP = 9,
    DECODER_WMF = 10,
    DECODER_RAW = 19,
    DECODER_TEXT = 512,
    DECODER_ZIP = 513,
    DECODER_RAR = 514,
};

// Compares the last three (and for "wbmp", "jpeg", "tiff" the last four) characters of
// the extension without regard to case, so "JPG", "jpeg" and "xjpg" all give
// DECODER_JPEG. Pure; any thread.
int DecoderTypeForExtension(std::string_view extension);

// The decoder of a kind of find: the same answer as DecoderTypeForExtension gives for the
// kind's extension text. Pure; any thread.
int DecoderTypeForFind(FileTypeCode type);
