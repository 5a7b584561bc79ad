// ZSoft Paintbrush (PCX): measuring the run-length coded picture that follows the
// 128-byte header (its layout and rules: PcxHeader.h).
#include <string>

#include "carving/PcxHeader.h"
#include "carving/WalkSupport.h"

bool MeasurePcx(CCarvingCursor& cursor, uint32_t unit, const uint8_t* header, uint32_t& size, FileTypeCode&)
{
    CPcxHeader pcx;
    if (!pcx.Parse(header))
        return false;

    if (!cursor.SeekUnit(unit) || cursor.SkipBytes(CPcxHeader::BYTES) < 0)
        return false;
    CRunningSize measured(CPcxHeader::BYTES);
    uint64_t left = uint64_t{pcx.height} * pcx.LineBytes();
    while (left > 0) {
        uint8_t code = 0;
        if (!CursorByte(cursor, code) || !measured.Add(1))
            return false;
        if ((code & 0xC0) == 0xC0) {
            uint8_t value = 0;
            if (!CursorByte(cursor, value) || !measured.Add(1))
                return false;
            const uint32_t run = code & 0x3F;
            if (run > left)
                return false;
            left -= run;
        } else {
            --left;
        }
    }

    // The 256-colour palette belongs to the file: a saved copy without it shows wrong
    // colours.
    uint8_t marker = 0;
    if (pcx.version == 5 && pcx.MayHaveTailPalette() && CursorByte(cursor, marker) &&
        marker == CPcxHeader::PALETTE_MARKER)
        measured.Add(CPcxHeader::TAIL_PALETTE_BYTES);
    return measured.Deliver(size);
}
