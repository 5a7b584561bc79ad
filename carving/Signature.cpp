#include "carving/Signature.h"

#include "carving/ByteOrder.h"
#include "carving/PcxHeader.h"
#include "carving/TgaHeader.h"
#include "carving/Walkers.h"

// Runs for every free unit of a volume: a switch on the first four bytes, then at most
// two more four-byte comparisons and a two-byte one. No loops, no string functions.
FileTypeCode IdentifySignature(const uint8_t* header)
{
    const uint32_t first = ReadBE32(header);
    const uint32_t second = ReadBE32(header + 4);
    const uint32_t third = ReadBE32(header + 8);

    switch (first) {
    case 0x00000200:                      // Targa, uncompressed true colour
    case 0x00000A00:                      // Targa, run-length true colour
        return FT_TGA;
    case FourCC('I', 'I', 0x2A, 0x00):
    case FourCC('M', 'M', 0x00, 0x2A):
    case FourCC('I', 'I', 'R', 'O'):      // Olympus ORF
    case FourCC('I', 'I', 'R', 'S'):
        return FT_TIFF;
    case FourCC('G', 'I', 'F', '8'):
        if ((header[4] == '9' || header[4] == '7') && header[5] == 'a')
            return FT_GIF;
        break;
    case FourCC('R', 'I', 'F', 'F'):
        if ((third & 0xFFFFFF00u) == FourCC('A', 'V', 'I', 0))
            return FT_AVI;
        if (third == FourCC('W', 'A', 'V', 'E'))
            return FT_WAV;
        if ((third & 0xFFFFFF00u) == FourCC('C', 'D', 'R', 0))
            return FT_CDR;
        break;
    case FourCC(0x89, 'P', 'N', 'G'):
        if (second == 0x0D0A1A0A)
            return FT_PNG;
        break;
    case FourCC('F', 'U', 'J', 'I'):
        if (second == FourCC('F', 'I', 'L', 'M') && third == FourCC('C', 'C', 'D', '-'))
            return FT_RAF;
        break;
    case FourCC('8', 'B', 'P', 'S'):
        if (ReadBE32(header + 6) == 0)
            return FT_PSD;
        break;
    case FourCC('M', 'T', 'h', 'd'):
        if (second == 6)
            return FT_MID;
        break;
    default:
        break;
    }

    if (second == FourCC('f', 't', 'y', 'p')) {
        switch (third & 0xFFFFFF00u) {
        case FourCC('3', 'g', 'p', 0): return FT_3GP;
        case FourCC('3', 'g', '2', 0): return FT_3G2;
        case FourCC('M', '4', 'V', 0): return FT_M4V;
        case FourCC('m', 'p', '4', 0): return FT_MP4;
        default: break;
        }
        if ((third >> 16) == ((static_cast<uint32_t>('q') << 8) | 't'))
            return FT_MOV;
        return FT_MP4;
    }
    if (second == FourCC('m', 'o', 'o', 'v'))
        return FT_MOV;

    switch (first >> 16) {
    case 0xFFD8: return FT_JPG;
    case 0xFFFB: return FT_MP3;            // MPEG-1 layer III frame without CRC
    case ('I' << 8) | 'D': return FT_MP3;  // ID3 tag
    case ('B' << 8) | 'M': return FT_BMP;
    default: break;
    }

    // Tried last, so that no unit that any test above recognises changes its type: a
    // Targa file that begins with an image ID or a colour map (the two cases above have
    // neither), and PCX. The two tests exclude each other.
    if (IsTgaSignature(header))
        return FT_TGA;
    if (LooksLikePcxHeader(header))
        return FT_PCX;
    return FT_NONE;
}
