// The probe and the dispatcher of one volume: the signature test picks a kind, the
// volume's type selection says whether it is wanted, and the kind's length walker
// measures the file through the volume's carving cursor.
#pragma once

#include <cstdint>

#include "carving/CarvingCursor.h"
#include "engine/FileRecogniser.h"

class CLogicalDriver;

class CRecogniser : public IFileRecogniser {
public:
    explicit CRecogniser(CLogicalDriver& volume) : m_volume(volume), m_cursor(volume) {}

    // Loads the unit into the driver's unit buffer and asks the signature test and the
    // walker of its kind; sizes of 0 and of 536,870,912 or more are not finds.
    bool RecogniseAtUnit(uint32_t unit, FileTypeCode& type, uint32_t& size) override;
    FileTypeCode IdentifyHeader(const uint8_t* header) const override;
    // The dispatcher: header is the start unit's bytes (at least 512).
    bool MeasureFile(uint32_t unit, const uint8_t* header, FileTypeCode& type, uint32_t& size);

    CCarvingCursor& Cursor() { return m_cursor; }

private:
    CLogicalDriver& m_volume;
    CCarvingCursor m_cursor;
};

// Gives a driver the carving recogniser over its own units (each driver's constructor).
void AttachCarving(CLogicalDriver& driver);
