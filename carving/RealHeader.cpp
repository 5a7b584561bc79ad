// Which units count as the start of another file while a walker searches for its end
// marker: those where a real header begins. Types whose signature is long already (GIF,
// RIFF with its form, MIDI, RAF, the ISO media atoms) pass on it; the others are checked
// further, as their walkers would.

#include "carving/Signature.h"

#include <cstring>

#include "carving/ByteOrder.h"
#include "carving/PcxHeader.h"
#include "carving/PsdHeader.h"
#include "carving/TgaHeader.h"
#include "carving/Walkers.h"

namespace {

// FF D8, then FF and a marker code: what the JPEG walker needs to take its first step.
bool IsJpegStart(const uint8_t* header)
{
    return header[2] == 0xFF && header[3] >= 0xC0 && header[3] != 0xFF;
}

// The PNG signature is followed by the image header chunk, 13 bytes long.
bool IsPngStart(const uint8_t* header)
{
    return ReadBE32(header + 8) == 13 && ReadBE32(header + 12) == FourCC('I', 'H', 'D', 'R');
}

// TIFF: the first directory lies after the 8-byte header.
bool IsTiffStart(const uint8_t* header)
{
    const bool bigEndian = header[0] == 'M';
    const uint32_t firstIfd = bigEndian ? ReadBE32(header + 4) : ReadLE32(header + 4);
    return firstIfd >= 8;
}

// An ID3v2 tag of a known version with a size in 7-bit bytes, or an MPEG-1 Layer III
// frame followed by another where the first one ends inside these bytes.
bool IsMp3Start(const uint8_t* header)
{
    if (header[0] == 'I') {
        return header[2] == '3' && header[3] >= 2 && header[3] <= 4 && header[4] != 0xFF &&
               ((header[6] | header[7] | header[8] | header[9]) & 0x80) == 0;
    }
    constexpr uint32_t kBytesLookedAt = 512;
    const uint32_t frame = ReadBE32(header);
    const uint32_t length = Mp3FrameLength(frame);
    if (!IsMp3FrameHeader(frame) || length <= 4)
        return false;
    return length + 4 > kBytesLookedAt || IsMp3FrameHeader(ReadBE32(header + length));
}

} // namespace

FileTypeCode IdentifyRealHeader(const uint8_t* header)
{
    const FileTypeCode code = IdentifySignature(header);
    bool real = true;
    switch (code) {
    case FT_NONE: return FT_NONE;
    case FT_BMP: real = IsBmpHeader(header); break;
    case FT_JPG: real = IsJpegStart(header); break;
    case FT_PNG: real = IsPngStart(header); break;
    case FT_TGA: real = CTgaHeader().Parse(header); break;
    case FT_PSD: real = CPsdHeader().Parse(header); break;
    case FT_PCX: real = CPcxHeader().Parse(header); break;
    case FT_TIFF: real = IsTiffStart(header); break;
    case FT_MP3: real = IsMp3Start(header); break;
    default: break;
    }
    return real ? code : FileTypeCode{FT_NONE};
}
