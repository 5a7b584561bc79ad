// The length walkers. Each measures a file that starts at the first byte of `unit`,
// reading past the header only through the driver's carving cursor. On success the size
// in bytes goes to `size`; `type` holds the extension text the dispatcher set, which a
// walker may replace (the TIFF walker names the camera RAW kinds).
#pragma once

#include <cstdint>
#include <string>

class CLogicalDriver;

using MeasureFunction = bool (*)(CLogicalDriver& drv, uint32_t unit, const uint8_t* header,
                                 uint32_t& size, std::string& type);

// Pictures.
bool MeasureBmp(CLogicalDriver& drv, uint32_t unit, const uint8_t* header, uint32_t& size, std::string& type);
bool MeasureGif(CLogicalDriver& drv, uint32_t unit, const uint8_t* header, uint32_t& size, std::string& type);
bool MeasureJpeg(CLogicalDriver& drv, uint32_t unit, const uint8_t* header, uint32_t& size, std::string& type);
bool MeasurePng(CLogicalDriver& drv, uint32_t unit, const uint8_t* header, uint32_t& size, std::string& type);
bool MeasurePsd(CLogicalDriver& drv, uint32_t unit, const uint8_t* header, uint32_t& size, std::string& type);
bool MeasureTga(CLogicalDriver& drv, uint32_t unit, const uint8_t* header, uint32_t& size, std::string& type);

// The largest find is one byte below this; a walker whose running size reaches it stops.
constexpr uint64_t MAX_FIND_SIZE = 0x20000000;

// ---- TIFF and camera RAW, audio and video, PCX ----------------------------------------

struct CTypeSelection;

// TIFF and the TIFF-based RAW kinds: the type becomes "TIF", "CR2", "NEF", "PEF" or "ORF".
bool MeasureTiff(CLogicalDriver& drv, uint32_t unit, const uint8_t* header, uint32_t& size, std::string& type);
// The extension text for a camera maker (upper case): the first maker word found decides,
// and gives "TIF" when its row is not selected.
std::string RawExtensionFromMake(const CTypeSelection& selection, const std::string& make);
bool MeasureRaf(CLogicalDriver& drv, uint32_t unit, const uint8_t* header, uint32_t& size, std::string& type);

// AVI and WAVE.
bool MeasureRiff(CLogicalDriver& drv, uint32_t unit, const uint8_t* header, uint32_t& size, std::string& type);
bool MeasureMidi(CLogicalDriver& drv, uint32_t unit, const uint8_t* header, uint32_t& size, std::string& type);
bool MeasureMp3(CLogicalDriver& drv, uint32_t unit, const uint8_t* header, uint32_t& size, std::string& type);
// MOV, MP4, M4V, 3GP, 3G2.
bool MeasureIsoMedia(CLogicalDriver& drv, uint32_t unit, const uint8_t* header, uint32_t& size, std::string& type);

// Bytes before the first MP3 frame: an ID3v2 tag with its header (and footer), or 0.
uint32_t Id3v2TagSize(const uint8_t* header);
// Whether h (big-endian, first byte most significant) heads an MPEG-1 Layer III frame.
bool IsMp3FrameHeader(uint32_t h);
// Length of that frame in bytes, padding included; 0 or 1 for free format.
uint32_t Mp3FrameLength(uint32_t h);

// PCX: the walker checks the whole header (CPcxHeader) and follows the runs.
bool MeasurePcx(CLogicalDriver& drv, uint32_t unit, const uint8_t* header, uint32_t& size, std::string& type);
