// Length walkers for audio and video: RIFF (AVI, WAVE), standard MIDI files, MPEG-1
// Layer III streams, and the ISO media / QuickTime family (MOV, MP4, M4V, 3GP, 3G2).
#include <cstring>
#include <string>

#include "carving/WalkSupport.h"

namespace {

bool ReadExactly(CCarvingCursor& cursor, void* destination, uint32_t bytes)
{
    return cursor.ReadBytes(destination, bytes) == bytes;
}

}  // namespace

// RIFF: 0 "RIFF", 4 chunk size (little-endian, counts from byte 8), 8 form type.
bool MeasureRiff(CCarvingCursor&, uint32_t, const uint8_t* header, uint32_t& size, FileTypeCode&)
{
    CRunningSize measured(8);
    return measured.Add(ReadLE32(header + 4)) && measured.Deliver(size);
}

// Standard MIDI file: the 14-byte "MThd" chunk (track count, big-endian, at 10), then one
// "MTrk" chunk per track: 4 letters, big-endian 32-bit length, that many bytes of events.
bool MeasureMidi(CCarvingCursor& cursor, uint32_t unit, const uint8_t* header, uint32_t& size, FileTypeCode&)
{
    const uint32_t tracks = ReadBE16(header + 10);
    // A header that declares no tracks can never be complete: the file is not found.
    // Deciding it here also keeps such a header from walking on through a large volume.
    if (tracks == 0)
        return false;

    CRunningSize measured(14);
    for (uint32_t done = 0; done < tracks; ++done) {
        // Each track is found again from the start unit.
        uint8_t chunk[8];
        if (!cursor.SeekUnit(unit) || !CursorSkip(cursor, measured.Value()) || !ReadExactly(cursor, chunk, 8))
            return false;
        if (std::memcmp(chunk, "MTrk", 4) != 0)
            return false;
        if (!measured.Add(uint64_t{ReadBE32(chunk + 4)} + 8))
            return false;
    }
    return measured.Deliver(size);
}

// ID3v2 tag: 0 "ID3", 3 version, 4 revision, 5 flags, 6 size as four 7-bit bytes
// (synchsafe, excluding the 10-byte header and the optional 10-byte footer).
uint32_t Id3v2TagSize(const uint8_t* header)
{
    if (std::memcmp(header, "ID3", 3) != 0)
        return 0;
    const uint32_t body = (uint32_t{header[6] & 0x7Fu} << 21) | (uint32_t{header[7] & 0x7Fu} << 14) |
                          (uint32_t{header[8] & 0x7Fu} << 7) | uint32_t{header[9] & 0x7Fu};
    // Version 2.4 may close the tag with a footer; the first frame follows it.
    const bool hasFooter = header[3] == 4 && (header[5] & 0x10) != 0;
    return body + 10 + (hasFooter ? 10 : 0);
}

// MPEG audio frame header, 32 bits big-endian:
//   31-21 sync (all set)  20-19 version (3 = MPEG-1)  18-17 layer (1 = Layer III)
//   16 protection  15-12 bit-rate index  11-10 sampling-rate index  9 padding
bool IsMp3FrameHeader(uint32_t h)
{
    return (h & 0xFFE00000u) == 0xFFE00000u && ((h >> 19) & 3) == 3 && ((h >> 17) & 3) == 1 &&
           ((h >> 12) & 15) != 15;
}

uint32_t Mp3FrameLength(uint32_t h)
{
    // MPEG-1 Layer III bit rates in kbit/s (ISO/IEC 11172-3); index 0 is free format.
    static constexpr uint32_t kBitRates[16] = {0, 32, 40, 48, 56, 64, 80, 96, 112, 128, 160, 192, 224, 256, 320, 0};
    static constexpr uint32_t kSampleRates[4] = {44100, 48000, 32000, 0};
    const uint32_t bitRate = kBitRates[(h >> 12) & 15];
    const uint32_t sampleRate = kSampleRates[(h >> 10) & 3];
    if (sampleRate == 0)
        return 0;
    const uint32_t padding = (h >> 9) & 1;
    const uint32_t coefficient = ((h >> 19) & 3) == 3 ? 144 : 72;
    // coefficient x kbit/s / kHz, truncated; exact in integers.
    return coefficient * bitRate * 1000 / sampleRate + padding;
}

bool MeasureMp3(CCarvingCursor& cursor, uint32_t unit, const uint8_t* header, uint32_t& size, FileTypeCode&)
{
    const uint32_t tagBytes = Id3v2TagSize(header);
    if (!cursor.SeekUnit(unit) || !CursorSkip(cursor, tagBytes))
        return false;

    // Reads one frame header and skips the rest of that frame; `length` is 0 when the
    // bytes are not a frame header.
    auto nextFrame = [&cursor](uint32_t& length, bool& readFailed) {
        uint8_t bytes[4];
        readFailed = !ReadExactly(cursor, bytes, 4);
        length = 0;
        if (readFailed)
            return false;
        const uint32_t h = ReadBE32(bytes);
        if (!IsMp3FrameHeader(h))
            return true;
        length = Mp3FrameLength(h);
        return length >= 4 && CursorSkip(cursor, length - 4);
    };

    uint32_t length = 0;
    bool readFailed = false;
    if (!nextFrame(length, readFailed) || length == 0)
        return false;
    CRunningSize measured(tagBytes);
    if (!measured.Add(length))
        return false;
    const uint64_t first = measured.Value();

    for (;;) {
        if (!nextFrame(length, readFailed))
            return false;   // unreadable, a frame too short to be one, or it runs off the volume
        if (length == 0)
            break;          // the frames have ended
        if (!measured.Add(length))
            return false;
    }
    // A single frame is too little to tell a stream from chance.
    if (measured.Value() <= first)
        return false;

    // An ID3v1 tag, 128 bytes beginning "TAG", may follow the last frame.
    uint8_t tag[3];
    if (cursor.SeekUnit(unit) && CursorSkip(cursor, measured.Value()) && ReadExactly(cursor, tag, 3) &&
        std::memcmp(tag, "TAG", 3) == 0)
        measured.Add(128);
    return measured.Deliver(size);
}

// ISO media and QuickTime: a row of top-level atoms, each a big-endian 32-bit size
// (counting its own 8-byte header; 1 means a 64-bit size follows the type) and a
// 4-letter type. The file ends before the first atom of a type not listed here.
bool MeasureIsoMedia(CCarvingCursor& cursor, uint32_t unit, const uint8_t*, uint32_t& size, FileTypeCode&)
{
    static constexpr char kTopLevelAtoms[][5] = {"ftyp", "wide", "free", "skip", "mdat", "pnot", "moov"};
    auto isTopLevel = [](const uint8_t* type) {
        for (const char* known : kTopLevelAtoms) {
            if (std::memcmp(type, known, 4) == 0)
                return true;
        }
        return false;
    };

    CRunningSize measured;
    if (!cursor.SeekUnit(unit))
        return false;
    for (;;) {
        uint8_t atom[8];
        if (!ReadExactly(cursor, atom, 8))
            return false;
        if (!isTopLevel(atom + 4))
            break;
        uint64_t atomSize = ReadBE32(atom);
        uint64_t headerBytes = 8;
        if (atomSize == 1) {
            // The 64-bit form: a large size follows the type.
            uint8_t large[8];
            if (!ReadExactly(cursor, large, 8))
                return false;
            atomSize = ReadBE64(large);
            headerBytes = 16;
        }
        // Below its own header (including 0, "to the end of the file") the atom's end
        // is unknown.
        if (atomSize < headerBytes)
            return false;
        if (!measured.Add(atomSize) || !CursorSkip(cursor, atomSize - headerBytes))
            return false;
    }
    return measured.Deliver(size);
}
