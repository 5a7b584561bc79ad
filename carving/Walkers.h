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
