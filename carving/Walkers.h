// The length walkers. Each measures a file that starts at the first byte of `unit`,
// reading past the header only through the volume's carving cursor. On success the size
// in bytes goes to `size`; `type` holds the code the signature test gave, which a walker
// may replace (the TIFF walker names the camera RAW kinds).
#pragma once

#include <cstdint>
#include <string>

#include "engine/FileTypes.h"

class CCarvingCursor;

using MeasureFunction = bool (*)(CCarvingCursor& cursor, uint32_t unit, const uint8_t* header,
                                 uint32_t& size, FileTypeCode& type);

// Pictures.
// The BMP header test on the start unit: reserved words zero, a known compression and
// pixel size, one plane.
bool IsBmpHeader(const uint8_t* header);
bool MeasureBmp(CCarvingCursor& cursor, uint32_t unit, const uint8_t* header, uint32_t& size, FileTypeCode& type);
bool MeasureGif(CCarvingCursor& cursor, uint32_t unit, const uint8_t* header, uint32_t& size, FileTypeCode& type);
bool MeasureJpeg(CCarvingCursor& cursor, uint32_t unit, const uint8_t* header, uint32_t& size, FileTypeCode& type);
bool MeasurePng(CCarvingCursor& cursor, uint32_t unit, const uint8_t* header, uint32_t& size, FileTypeCode& type);
bool MeasurePsd(CCarvingCursor& cursor, uint32_t unit, const uint8_t* header, uint32_t& size, FileTypeCode& type);
bool MeasureTga(CCarvingCursor& cursor, uint32_t unit, const uint8_t* header, uint32_t& size, FileTypeCode& type);

// The largest find is one byte below this; a walker whose running size reaches it stops.
constexpr uint64_t MAX_FIND_SIZE = 0x20000000;

// ---- TIFF and camera RAW, audio and video, PCX ----------------------------------------

// TIFF and the TIFF-based RAW kinds: the type becomes FT_TIFF, FT_CR2, FT_NEF, FT_PEF or
// FT_ORF.
bool MeasureTiff(CCarvingCursor& cursor, uint32_t unit, const uint8_t* header, uint32_t& size, FileTypeCode& type);
// The kind of a camera maker (upper case): the first maker word found decides, and gives
// FT_TIFF when its row is not selected.
FileTypeCode RawTypeFromMake(const CTypeSelection& selection, const std::string& make);
bool MeasureRaf(CCarvingCursor& cursor, uint32_t unit, const uint8_t* header, uint32_t& size, FileTypeCode& type);

// AVI and WAVE.
bool MeasureRiff(CCarvingCursor& cursor, uint32_t unit, const uint8_t* header, uint32_t& size, FileTypeCode& type);
bool MeasureMidi(CCarvingCursor& cursor, uint32_t unit, const uint8_t* header, uint32_t& size, FileTypeCode& type);
bool MeasureMp3(CCarvingCursor& cursor, uint32_t unit, const uint8_t* header, uint32_t& size, FileTypeCode& type);
// MOV, MP4, M4V, 3GP, 3G2.
bool MeasureIsoMedia(CCarvingCursor& cursor, uint32_t unit, const uint8_t* header, uint32_t& size, FileTypeCode& type);

// Bytes before the first MP3 frame: an ID3v2 tag with its header (and footer), or 0.
uint32_t Id3v2TagSize(const uint8_t* header);
// Whether h (big-endian, first byte most significant) heads an MPEG-1 Layer III frame.
bool IsMp3FrameHeader(uint32_t h);
// Length of that frame in bytes, padding included; 0 or 1 for free format.
uint32_t Mp3FrameLength(uint32_t h);

// PCX: the walker checks the whole header (CPcxHeader) and follows the runs.
bool MeasurePcx(CCarvingCursor& cursor, uint32_t unit, const uint8_t* header, uint32_t& size, FileTypeCode& type);
