// Length walkers for the common picture formats: BMP, GIF, JPEG, PNG and PSD (Targa has
// a file of its own).
// Each measures a file that begins at the first byte of `unit`; header fields come from
// `header` (the start unit), everything beyond through the carving cursor.

#include <algorithm>
#include <cstring>
#include <limits>
#include <vector>

#include "carving/MpfIndex.h"
#include "carving/PsdHeader.h"
#include "carving/WalkSupport.h"

// ---------------------------------------------------------------------------------------
// BMP. File header (14 bytes) and the start of the info header, little-endian:
//   0  2  "BM"
//   2  4  file size                      -> the size of the find
//   6  2  reserved, 0
//   8  2  reserved, 0
//  26  2  planes, 1
//  28  2  bits per pixel: 0 1 4 8 16 24 32
//  30  4  compression: 0 (none) .. 5 (PNG)
bool IsBmpHeader(const uint8_t* header)
{
    if (ReadLE16(header + 6) != 0 || ReadLE16(header + 8) != 0)
        return false;
    if (ReadLE32(header + 30) > 5)
        return false;
    switch (ReadLE16(header + 28)) {
    case 0: case 1: case 4: case 8: case 16: case 24: case 32: break;
    default: return false;
    }
    return ReadLE16(header + 26) == 1;
}

bool MeasureBmp(CCarvingCursor&, uint32_t, const uint8_t* header, uint32_t& size, FileTypeCode&)
{
    return IsBmpHeader(header) && CRunningSize(ReadLE32(header + 2)).Deliver(size);
}

// ---------------------------------------------------------------------------------------
// GIF87a / GIF89a. After the 13-byte screen descriptor (and the global colour table when
// bit 7 of byte 10 says there is one) come blocks, each opened by an introducer byte:
//   2C  image: 8 bytes position and size, packed byte, [local colour table],
//       code size byte, data sub-blocks
//   21  extension: label byte, data sub-blocks (graphic control F9: 04, 4 bytes, 00)
//   3B  trailer: the end of the file
// Data sub-blocks are a length byte n and n bytes, until a length of 0.
namespace {

uint64_t ColourTableBytes(uint8_t packed)
{
    return 3ull << ((packed & 7) + 1);
}

// Passes a chain of data sub-blocks, counting every length byte, the data and the final
// zero into `size`.
bool SkipGifSubBlocks(CCarvingCursor& cursor, CRunningSize& size)
{
    uint8_t length = 0;
    if (!CursorByte(cursor, length) || !size.Add(1))
        return false;
    while (length != 0) {
        if (!CursorSkip(cursor, length) || !size.Add(length))
            return false;
        if (!CursorByte(cursor, length) || !size.Add(1))
            return false;
    }
    return true;
}

} // namespace

bool MeasureGif(CCarvingCursor& cursor, uint32_t unit, const uint8_t* header, uint32_t& size, FileTypeCode&)
{
    if ((header[4] != '9' && header[4] != '7') || header[5] != 'a')
        return false;
    uint64_t blocksStart = 13;
    if (header[10] & 0x80)
        blocksStart += ColourTableBytes(header[10]);

    if (!cursor.SeekUnit(unit) || !CursorSkip(cursor, blocksStart))
        return false;
    CRunningSize running(blocksStart);
    for (;;) {
        uint8_t introducer = 0;
        if (!CursorByte(cursor, introducer))
            return false;
        switch (introducer) {
        case 0x3B:   // trailer
            return running.Add(1) && running.Deliver(size);
        case 0x2C: { // image descriptor
            uint8_t packed = 0;
            if (!CursorSkip(cursor, 8) || !CursorByte(cursor, packed) || !running.Add(10))
                return false;
            if (packed & 0x80) {
                const uint64_t table = ColourTableBytes(packed);
                if (!CursorSkip(cursor, table) || !running.Add(table))
                    return false;
            }
            // The LZW code size byte, then the image data.
            if (!CursorSkip(cursor, 1) || !running.Add(1) || !SkipGifSubBlocks(cursor, running))
                return false;
            break;
        }
        case 0x21: { // extension
            uint8_t label = 0;
            if (!CursorByte(cursor, label) || !running.Add(2))
                return false;
            if (label == 0xF9) {
                // Graphic control: block size 4, four bytes, and a terminator that must be 0.
                uint8_t terminator = 0xFF;
                if (!CursorSkip(cursor, 5) || !CursorByte(cursor, terminator) || terminator != 0)
                    return false;
                if (!running.Add(6))
                    return false;
            } else if (!SkipGifSubBlocks(cursor, running)) {
                return false;
            }
            break;
        }
        default:
            // A stray byte between blocks is passed over. It is still part of the file, so
            // it counts: the size must reach the trailer, and a run of junk must run into
            // the size limit rather than through the rest of the volume.
            if (!running.Add(1))
                return false;
            break;
        }
    }
}

// ---------------------------------------------------------------------------------------
// JPEG. Marker segments from the start-of-image marker FF D8 up to the first
// start-of-scan FF DA, each FF, a code, a big-endian length L that counts itself and
// L - 2 bytes of payload; then entropy-coded data up to the end-of-image marker FF D9.
namespace {

enum : uint8_t {
    JPEG_SOF0 = 0xC0,
    JPEG_DHT = 0xC4,
    JPEG_EOI = 0xD9,
    JPEG_SOS = 0xDA,
    JPEG_APP2 = 0xE2,
};

// The tag that opens a Multi-Picture Format APP2 segment.
constexpr uint8_t kMpfTag[4] = {'M', 'P', 'F', 0};

// A Huffman table segment this long holds several tables; it is walked table by table
// rather than trusted by its length field.
constexpr uint16_t kLongHuffmanSegment = 208;

// Walks one picture from just after its start-of-image marker (counted in `running`) to
// the end of its end-of-image marker. The first "MPF" APP2 segment goes into `mpf` when
// one is given and the segment is read whole.
bool WalkJpegPicture(CCarvingCursor& cursor, CRunningSize& running, CMpfIndex* mpf)
{
    bool expectPrefix = true;
    bool mpfSeen = false;
    for (;;) {
        // Every marker code follows an FF. Anything else means the bytes are not a JPEG
        // (or no longer one): random data after FF D8 would otherwise be walked as made-up
        // segments into a huge find that hides real pictures behind its claimed units.
        if (expectPrefix) {
            uint8_t prefix = 0;
            if (!CursorByte(cursor, prefix) || prefix != 0xFF)
                return false;
        }
        uint8_t marker = 0;
        if (!CursorByte(cursor, marker) || !running.Add(2))
            return false;

        if (marker == JPEG_EOI)     // the image ended before any scan
            return false;
        if (marker == JPEG_SOS) {
            // A picture that reaches the start of another file before its end marker is
            // fragmented (its end lies elsewhere): searching on would take in the next
            // file, of whatever kind, and hide it. Such a find is given up. A whole JPEG
            // never stops early: entropy-coded data holds no FF D8 FF (an FF in it is
            // followed by 00 or a restart marker), and every other real header is a
            // multi-byte test that such data passes only by rare chance. Thumbnails and
            // previews inside APPn segments lie before the scan and are skipped by length.
            static const uint8_t kEndOfImage[2] = {0xFF, JPEG_EOI};
            const int64_t passed = cursor.FindPattern(kEndOfImage, sizeof kEndOfImage, true);
            return passed >= 0 && running.Add(static_cast<uint64_t>(passed));
        }

        uint16_t length = 0;
        if (!CursorBE16(cursor, length) || length < 2)
            return false;
        if (marker == JPEG_DHT && length >= kLongHuffmanSegment) {
            // Each table: class/number byte, 16 code counts, then as many symbol bytes as
            // the counts add up to. The byte read where the next table would begin is FF,
            // the prefix of the next marker.
            uint8_t table = 0;
            if (!CursorByte(cursor, table) || !running.Add(3))
                return false;
            while (table != 0xFF) {
                uint8_t counts[16];
                if (cursor.ReadBytes(counts, sizeof counts) != sizeof counts)
                    return false;
                uint16_t symbols = 0;
                for (uint8_t count : counts)
                    symbols = static_cast<uint16_t>(symbols + count);
                if (!CursorSkip(cursor, symbols) || !CursorByte(cursor, table))
                    return false;
                if (!running.Add(symbols + 17u))
                    return false;
            }
            running.Remove(1);
            expectPrefix = false;
            continue;
        }
        if (marker == JPEG_APP2 && mpf != nullptr && !mpfSeen && length > 2 + sizeof kMpfTag) {
            // Read rather than skipped (ICC profiles share the marker: only their tag is
            // read); a segment that cannot be read is skipped as any other.
            const uint64_t headerStart = running.Value() + 2 + sizeof kMpfTag;
            const uint32_t unit = cursor.Unit();
            const uint32_t offset = cursor.Offset();
            uint8_t tag[sizeof kMpfTag];
            std::vector<uint8_t> payload;
            bool read = cursor.ReadBytes(tag, sizeof tag) == sizeof tag;
            const uint32_t rest = length - 2u - static_cast<uint32_t>(sizeof tag);
            if (read && std::memcmp(tag, kMpfTag, sizeof tag) == 0) {
                mpfSeen = true;
                payload.resize(rest);
                read = cursor.ReadBytes(payload.data(), rest) == rest;
                if (read)
                    mpf->Parse(payload.data(), rest, headerStart);
            } else if (read && !CursorSkip(cursor, rest)) {
                return false;
            }
            if (!read && (!cursor.SeekUnit(unit) || !CursorSkip(cursor, offset + (length - 2ull))))
                return false;
            if (!running.Add(length))
                return false;
            expectPrefix = true;
            continue;
        }
        // SOF0, DQT, DRI, APP0 and every other segment: trust the length. Markers inside
        // a payload (an EXIF thumbnail in APP1) are skipped with it.
        if (!CursorSkip(cursor, length - 2u) || !running.Add(length))
            return false;
        expectPrefix = true;
    }
}

// Stands the cursor on byte `offset` of the file that begins at `unit`.
bool SeekFileOffset(CCarvingCursor& cursor, uint32_t unit, uint64_t offset)
{
    const uint64_t unitBytes = cursor.UnitBytes();
    if (unitBytes == 0 || unit + offset / unitBytes > std::numeric_limits<uint32_t>::max())
        return false;
    return cursor.SeekUnit(static_cast<uint32_t>(unit + offset / unitBytes)) &&
           CursorSkip(cursor, offset % unitBytes);
}

// Whether a unit that begins in [from, to) of the file at `unit` begins with another
// file's header; the units where the index's pictures begin are the file's own.
bool OtherFileBetween(CCarvingCursor& cursor, uint32_t unit, uint64_t from, uint64_t to, const CMpfIndex& mpf)
{
    const uint64_t unitBytes = cursor.UnitBytes();
    for (uint64_t boundary = (from + unitBytes - 1) / unitBytes * unitBytes; boundary < to; boundary += unitBytes) {
        const auto& pictures = mpf.Followers();
        if (std::any_of(pictures.begin(), pictures.end(), [&](const CMpfPicture& p) { return p.start == boundary; }))
            continue;
        const uint64_t at = unit + boundary / unitBytes;
        if (at > std::numeric_limits<uint32_t>::max() || cursor.HeaderAtUnit(static_cast<uint32_t>(at)) != FT_NONE)
            return true;
    }
    return false;
}

// The end of the last picture of a Multi-Picture file whose primary picture (at `unit`)
// ends at `primaryEnd`, or 0 when the pictures the index lists are not all there: each
// must begin with FF D8 FF at its offset and walk to its end marker within its size, and
// no unit from the primary picture's end to the last picture's may begin with another
// file's header (a fragmented file's index points into whatever followed it on the card).
uint64_t MpfFileEnd(CCarvingCursor& cursor, uint32_t unit, uint64_t primaryEnd, const CMpfIndex& mpf)
{
    if (cursor.UnitBytes() == 0)
        return 0;
    uint64_t end = primaryEnd;   // the end of the last picture by the index
    for (const CMpfPicture& picture : mpf.Followers()) {
        if (picture.start < end)
            return 0;
        uint8_t start[2] = {};
        if (!SeekFileOffset(cursor, unit, picture.start) || cursor.ReadBytes(start, sizeof start) != sizeof start ||
            start[0] != 0xFF || start[1] != 0xD8)
            return 0;
        // The walk reads the FF that must follow as its first marker's prefix.
        CRunningSize walked(2);
        if (!WalkJpegPicture(cursor, walked, nullptr) || walked.Value() > picture.bytes)
            return 0;
        end = picture.start + picture.bytes;
    }
    return OtherFileBetween(cursor, unit, primaryEnd, end, mpf) ? 0 : end;
}

} // namespace

bool MeasureJpeg(CCarvingCursor& cursor, uint32_t unit, const uint8_t*, uint32_t& size, FileTypeCode&)
{
    if (!cursor.SeekUnit(unit) || !CursorSkip(cursor, 2))
        return false;
    CRunningSize running(2);
    CMpfIndex mpf;
    if (!WalkJpegPicture(cursor, running, &mpf))
        return false;
    if (!mpf.Followers().empty()) {
        // The pictures after the primary one belong to the file; without them all, the
        // find is the primary picture, as for any JPEG.
        CRunningSize whole(MpfFileEnd(cursor, unit, running.Value(), mpf));
        uint32_t wholeSize = 0;
        if (whole.Value() > running.Value() && whole.Deliver(wholeSize)) {
            size = wholeSize;
            return true;
        }
    }
    return running.Deliver(size);
}

// ---------------------------------------------------------------------------------------
// PNG: the 8-byte signature, chunks, and an empty IEND chunk with its fixed CRC.
bool MeasurePng(CCarvingCursor& cursor, uint32_t unit, const uint8_t* header, uint32_t& size, FileTypeCode&)
{
    if (ReadBE32(header + 4) != 0x0D0A1A0A)
        return false;
    if (!cursor.SeekUnit(unit) || !CursorSkip(cursor, 8))
        return false;
    static const uint8_t kEmptyIend[12] = {0x00, 0x00, 0x00, 0x00, 'I', 'E', 'N', 'D', 0xAE, 0x42, 0x60, 0x82};
    const int64_t passed = cursor.FindPattern(kEmptyIend, sizeof kEmptyIend);
    CRunningSize running(8);
    if (passed < 0 || !running.Add(static_cast<uint64_t>(passed)))
        return false;
    return running.Deliver(size);
}

// ---------------------------------------------------------------------------------------
// Photoshop document: the header (PsdHeader.h), three sections that each start with their
// 32-bit length, the compression and the merged picture.
bool MeasurePsd(CCarvingCursor& cursor, uint32_t unit, const uint8_t* header, uint32_t& size, FileTypeCode&)
{
    CPsdHeader psd;
    if (!psd.Parse(header))
        return false;
    const uint16_t channels = psd.channels;
    const uint32_t height = psd.height;
    if (!cursor.SeekUnit(unit) || !CursorSkip(cursor, CPsdHeader::BYTES))
        return false;

    CRunningSize running(CPsdHeader::BYTES);
    for (int section = 0; section < 3; ++section) {
        uint32_t length = 0;
        if (!CursorBE32(cursor, length))
            return false;
        if (length != 0 && !CursorSkip(cursor, length))
            return false;
        if (!running.Add(length + 4ull))
            return false;
    }
    uint16_t compression = 0;
    if (!CursorBE16(cursor, compression) || !running.Add(2))
        return false;

    const uint64_t channelBytes = psd.RowBytes() * height;

    if (compression == 0)
        return running.Add(channels * channelBytes) && running.Deliver(size);
    if (compression != 1)
        return false;

    // Run-length (PackBits) data: a table of 16-bit row byte counts, then each channel's
    // rows. The runs are followed until a channel's bytes are complete (its rows as whole
    // bytes, so 16-bit samples count twice); the table is only skipped.
    const uint64_t rowTable = static_cast<uint64_t>(channels) * height * 2;
    if (!CursorSkip(cursor, rowTable) || !running.Add(rowTable))
        return false;
    for (uint16_t channel = 0; channel < channels; ++channel) {
        uint64_t decoded = 0;
        while (decoded < channelBytes) {
            uint8_t control = 0;
            if (!CursorByte(cursor, control) || !running.Add(1))
                return false;
            if (control < 128) {                 // control + 1 literal bytes
                if (!CursorSkip(cursor, control + 1u) || !running.Add(control + 1u))
                    return false;
                decoded += control + 1u;
            } else if (control > 128) {          // one byte repeated 257 - control times
                if (!CursorSkip(cursor, 1) || !running.Add(1))
                    return false;
                decoded += 257u - control;
            }                                    // 128: no operation
        }
    }
    // Some writers (ImageMagick among them) close every row with a no-op byte 128. The
    // walk takes in the others as no-ops of the next row; the one after the last row is
    // still the file's last byte. Taken when it is there; a failed read changes nothing.
    uint8_t next = 0;
    if (cursor.ReadBytes(&next, 1) == 1 && next == 128 && !running.Add(1))
        return false;
    return running.Deliver(size);
}
