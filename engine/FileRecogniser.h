// What the sweep asks at every unit it examines: does a file of a selected kind begin at
// the first byte of this unit, and how long is it? The carving dispatcher (carving/)
// answers for every driver; the driver factory gives each driver its own.
#pragma once

#include <cstdint>

#include "engine/FileTypes.h"

class IFileRecogniser {
public:
    virtual ~IFileRecogniser() = default;

    // True with the find's kind and its size in bytes, counted from the unit's first byte
    // (1 .. 536,870,911). May read further units; the sweep only offers units of its range.
    virtual bool RecogniseAtUnit(uint32_t unit, FileTypeCode& type, uint32_t& size) = 0;

    // The signature test alone: the kind whose signature these first bytes of a file show
    // (at least 12 of them), FT_NONE for none. Files known by name are tested so.
    virtual FileTypeCode IdentifyHeader(const uint8_t* header) const
    {
        (void)header;
        return FT_NONE;
    }
};
