// The signature test: which known file type, if any, begins with these bytes.
#pragma once

#include <cstdint>

#include "engine/FileTypes.h"

// A pure function of the first 12 bytes.
FileTypeCode IdentifySignature(const uint8_t* header);

// The signature test confirmed by the header of the kind it names: FT_NONE unless the
// bytes begin a header that a reader of that kind would take, not only its first magic
// bytes (a two-byte "BM" or FF D8 turns up in any large file's data). Reads within the
// first kRealHeaderBytes.
constexpr uint32_t kRealHeaderBytes = 512;
FileTypeCode IdentifyRealHeader(const uint8_t* header);
