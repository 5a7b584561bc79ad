// Targa: sized from its header. The image ID, the colour map and the image data follow
// the header (the data as width x height stored pixels, or as run-length packets until
// that many pixels are decoded); a version 2 file then ends with its footer, right after
// the data or after an extension area. Files from paint programs carry the footer,
// many others (ImageMagick's among them) do not. A picture that runs into another file's
// header is taken to be fragmented and is not found.

#include "carving/TgaHeader.h"
#include "carving/WalkSupport.h"

namespace {

// Run-length packets: a byte whose bit 7 says repeat (one stored pixel for all) or raw
// (each pixel stored), and whose low 7 bits give the pixel count minus one. A packet may
// run on over the end of a row.
bool SkipRunLengthData(CCarvingCursor& cursor, const CTgaHeader& tga, CRunningSize& running)
{
    const uint64_t pixels = tga.PixelCount();
    const uint32_t pixelBytes = tga.PixelBytes();
    uint64_t decoded = 0;
    while (decoded < pixels) {
        uint8_t packet = 0;
        if (!CursorByte(cursor, packet))
            return false;
        const uint32_t count = (packet & 0x7Fu) + 1u;
        const uint32_t stored = (packet & 0x80u) ? pixelBytes : count * pixelBytes;
        if (!running.Add(1u + stored) || !CursorSkip(cursor, stored))
            return false;
        decoded += count;
    }
    return true;
}

// The version 2 trailer at `dataEnd`, where the cursor stands: its size, or 0 when there
// is none. Either the footer follows at once, or an extension area does and the footer
// comes after it (a postage stamp or tables may lie between); that footer must name the
// extension area's place, or it belongs to some other file.
uint64_t TrailerBytes(CCarvingCursor& cursor, uint32_t unit, uint64_t dataEnd)
{
    uint8_t footer[CTgaHeader::FOOTER_BYTES];
    if (cursor.ReadBytes(footer, sizeof footer) != sizeof footer)
        return 0;
    if (IsTgaFooter(footer))
        return sizeof footer;
    if (ReadLE16(footer) != CTgaHeader::EXTENSION_AREA_BYTES)
        return 0;

    const uint64_t afterExtension = dataEnd + CTgaHeader::EXTENSION_AREA_BYTES;
    if (!cursor.SeekUnit(unit) || !CursorSkip(cursor, afterExtension))
        return 0;
    const int64_t passed = cursor.FindPattern(kTgaFooterSignature, sizeof kTgaFooterSignature);
    if (passed < static_cast<int64_t>(sizeof footer))
        return 0;   // not found, or its start would lie inside the extension area
    const uint64_t footerStart = afterExtension + static_cast<uint64_t>(passed) - sizeof footer;
    uint32_t extensionOffset = 0;
    if (!cursor.SeekUnit(unit) || !CursorSkip(cursor, footerStart) || !CursorLE32(cursor, extensionOffset))
        return 0;
    if (extensionOffset != dataEnd)
        return 0;
    return footerStart + sizeof footer - dataEnd;
}

// Whether a unit after the first one of the measured file begins with another file's
// header. Carving assumes a file lies in consecutive units; a Targa file sized from its
// header that runs into another file was written in pieces (its rest lies elsewhere), and
// the find would hide the file it runs into.
bool RunsIntoAnotherFile(CCarvingCursor& cursor, uint32_t unit, uint64_t size)
{
    const uint64_t units = (size + cursor.UnitBytes() - 1) / cursor.UnitBytes();
    for (uint64_t next = 1; next < units; ++next) {
        if (cursor.HeaderAtUnit(static_cast<uint32_t>(unit + next)) != FT_NONE)
            return true;
    }
    return false;
}

} // namespace

bool MeasureTga(CCarvingCursor& cursor, uint32_t unit, const uint8_t* header, uint32_t& size, FileTypeCode&)
{
    CTgaHeader tga;
    if (!tga.Parse(header))
        return false;

    CRunningSize running(tga.PixelDataOffset());
    if (!cursor.SeekUnit(unit) || !CursorSkip(cursor, running.Value()))
        return false;
    if (tga.encoded) {
        if (!SkipRunLengthData(cursor, tga, running))
            return false;
    } else {
        const uint64_t dataBytes = tga.PixelCount() * tga.PixelBytes();
        if (!running.Add(dataBytes) || !CursorSkip(cursor, dataBytes))
            return false;
    }
    if (!running.Add(TrailerBytes(cursor, unit, running.Value())) || RunsIntoAnotherFile(cursor, unit, running.Value()))
        return false;
    return running.Deliver(size);
}
