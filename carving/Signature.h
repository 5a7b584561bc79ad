// The signature test: which known file type, if any, begins with these bytes.
#pragma once

#include <cstdint>

#include "engine/FileTypes.h"

// A pure function of the first 12 bytes.
FileTypeCode IdentifySignature(const uint8_t* header);
