// Audio and video: real files from ffmpeg, byte-built MIDI, RAF, MP3 and atom layouts for
// the edge cases, and hostile sizes.
#include <gtest/gtest.h>

#include <algorithm>
#include <cctype>

#include "WalkerTestSupport.h"
#include "carving/Walkers.h"
#include "platform/MemoryDevice.h"

namespace {

// ---- Real files ---------------------------------------------------------------------

struct MediaFixtureCase {
    const char* file;
    // The row that must carve the file. One test turns on this row alone, the other leaves it out
    // of a full selection, so a wrong row here fails both ways.
    int row;
    const char* type;
};

class MediaFile : public testing::TestWithParam<MediaFixtureCase> {};

// With a single row on, a find proves that this row is enough, and comparing with the file's own
// length proves that the walk stops at its last byte.
TEST_P(MediaFile, MeasuredAtItsFileSize)
{
    const MediaFixtureCase& c = GetParam();
    const Bytes file = MediaFixture(c.file);
    const ProbeResult r = ProbeAlone(file, {c.row});
    ASSERT_TRUE(r.found);
    EXPECT_EQ(r.size, file.size());
    EXPECT_EQ(r.type, c.type);
}

// The reverse check: every other type is on, so a find here would mean that another row has
// claimed the file.
TEST_P(MediaFile, NotFoundWithoutItsRow)
{
    const MediaFixtureCase& c = GetParam();
    CDriveImage image;
    const uint32_t unit = image.Place(MediaFixture(c.file));
    image.AddNoise(4);
    auto driver = OpenDriveImageAllTypes(image.Data());
    driver->m_typeSelection.SetRow(c.row, false);
    // ISO media of any brand is also carved as MP4 through the other rows of the family.
    const std::vector<int> isoRows = {ROW_3GP, ROW_3G2, ROW_M4V, ROW_MOV, ROW_MP4};
    // Clearing the file's own row is not enough for this family: movie.mp4 with ROW_MP4 off would
    // still come out through ROW_MOV. All five rows go off together.
    if (std::find(isoRows.begin(), isoRows.end(), c.row) != isoRows.end())
        for (int row : isoRows)
            driver->m_typeSelection.SetRow(row, false);
    EXPECT_FALSE(Probe(*driver, unit).found);
}

// Each entry runs both tests above. GoogleTest wants unique names of letters, digits and
// underscores, so "both-tags.mp3" is registered as both_tags_mp3.
INSTANTIATE_TEST_SUITE_P(
    Ffmpeg, MediaFile,
    testing::Values(MediaFixtureCase{"movie.mp4", ROW_MP4, "MP4"}, MediaFixtureCase{"faststart.mp4", ROW_MP4, "MP4"},
                    MediaFixtureCase{"movie.mov", ROW_MOV, "MOV"}, MediaFixtureCase{"movie.m4v", ROW_M4V, "M4V"},
                    MediaFixtureCase{"movie.3gp", ROW_3GP, "3GP"}, MediaFixtureCase{"movie.3g2", ROW_3G2, "3G2"},
                    MediaFixtureCase{"movie.avi", ROW_AVI, "AVI"}, MediaFixtureCase{"tone.wav", ROW_WAV, "WAV"},
                    MediaFixtureCase{"plain.mp3", ROW_MP3, "MP3"}, MediaFixtureCase{"id3v2.mp3", ROW_MP3, "MP3"},
                    MediaFixtureCase{"id3v24.mp3", ROW_MP3, "MP3"}, MediaFixtureCase{"id3v1.mp3", ROW_MP3, "MP3"},
                    MediaFixtureCase{"both-tags.mp3", ROW_MP3, "MP3"},
                    MediaFixtureCase{"vbr-both-tags.mp3", ROW_MP3, "MP3"},
                    MediaFixtureCase{"rate48k.mp3", ROW_MP3, "MP3"}, MediaFixtureCase{"rate32k.mp3", ROW_MP3, "MP3"}),
    [](const testing::TestParamInfo<MediaFixtureCase>& info) {
        std::string name = info.param.file;
        for (char& c : name)
            if (!isalnum(static_cast<unsigned char>(c)))
                c = '_';
        return name;
    });

TEST(IsoMediaWalker, OtherBrandsNeedOnlyOneMediaRow)
{
    // An "isom" file is carved as MP4 when only the MOV row is on.
    const Bytes file = MediaFixture("movie.mp4");
    const ProbeResult r = ProbeAlone(file, {ROW_MOV});
    ASSERT_TRUE(r.found);
    EXPECT_EQ(r.type, "MP4");
}

// ---- RIFF ---------------------------------------------------------------------------

Bytes RiffHeader(const char* form, uint32_t chunkSize, size_t bytes)
{
    // Just the 12-byte header is filled in. The chunk size is independent of the buffer length, so
    // a test can declare a large file and place one unit.
    Bytes file(bytes, 0);
    PutText(file, 0, "RIFF");
    PutLE32(file, 4, chunkSize);
    PutText(file, 8, form);
    return file;
}

TEST(RiffWalker, SizeIsTheChunkSizePlusEight)
{
    // 36 + 44100 is 44136, and the 8 bytes of "RIFF" and the size field itself bring it to 44144.
    // With 512 bytes placed, the result can come only from the field.
    const ProbeResult r = ProbeAlone(RiffHeader("WAVE", 36 + 44100, 512), {ROW_WAV});
    ASSERT_TRUE(r.found);
    EXPECT_EQ(r.size, 44144u);
}

TEST(RiffWalker, ChunkSizesAtTheLimitAreNotFound)
{
    // 536870904 + 8 is exactly 512 MiB, the first size refused; one less is still found below. The
    // other two wrap in 32-bit arithmetic, to 0 and to 7, and would look small if the sum were
    // tested after wrapping.
    for (uint32_t chunk : {536870904u, 0xFFFFFFF8u, 0xFFFFFFFFu})
        EXPECT_FALSE(ProbeAlone(RiffHeader("AVI ", chunk, 512), {ROW_AVI}).found) << chunk;
    EXPECT_TRUE(ProbeAlone(RiffHeader("AVI ", 536870903u, 512), {ROW_AVI}).found);
}

// The size field agrees with the 1008 bytes placed and all rows are on, so the form type is what
// keeps this file from being found.
TEST(RiffWalker, CdrIsNeverCarved)
{
    CDriveImage image;
    const uint32_t unit = image.Place(RiffHeader("CDR9", 1000, 1008));
    auto driver = OpenDriveImageAllTypes(image.Data());
    EXPECT_FALSE(Probe(*driver, unit).found);
}

// ---- RAF ----------------------------------------------------------------------------

Bytes RafHeader(uint32_t cfaOffset, uint32_t cfaLength)
{
    Bytes file(512, 0);
    PutText(file, 0, "FUJIFILMCCD-RAW 0201FF383501");
    PutText(file, 0x1C, "FinePix S5Pro");
    // Both numbers are big-endian, and their sum is the expected file size. The raw data itself is
    // not written, so the walker has the header alone to go by.
    PutBE32(file, 100, cfaOffset);
    PutBE32(file, 104, cfaLength);
    return file;
}

TEST(RafWalker, SizeIsTheEndOfTheRawData)
{
    // 2048 + 10000000 = 10002048, though a single unit of the file exists.
    const ProbeResult r = ProbeAlone(RafHeader(2048, 10000000), {ROW_RAF});
    ASSERT_TRUE(r.found);
    EXPECT_EQ(r.size, 10002048u);
    EXPECT_EQ(r.type, "RAF");
}

TEST(RafWalker, OtherVariantAndOverflowAreNotFound)
{
    Bytes other = RafHeader(2048, 1000);
    PutText(other, 12, "XYZ");   // FUJIFILMCCD-XYZ
    EXPECT_FALSE(ProbeAlone(other, {ROW_RAF}).found);
    // In 32 bits this sum wraps to 0xFFFFFFFE. The next pair does not wrap: each half is 256 MiB,
    // and together they reach the 512 MiB that the RIFF test also sees refused.
    EXPECT_FALSE(ProbeAlone(RafHeader(0xFFFFFFFF, 0xFFFFFFFF), {ROW_RAF}).found);
    EXPECT_FALSE(ProbeAlone(RafHeader(0x10000000, 0x10000000), {ROW_RAF}).found);
}

// ---- MIDI ---------------------------------------------------------------------------

Bytes MidiFile(uint16_t format, uint16_t declaredTracks, const std::vector<uint32_t>& trackLengths)
{
    // The header chunk takes 14 bytes: 8 for type and length, then the 6 that the length field
    // announces.
    Bytes file(14, 0);
    PutText(file, 0, "MThd");
    PutBE32(file, 4, 6);
    PutBE16(file, 8, format);
    // The declared count is not taken from trackLengths, so a test can promise more tracks than it
    // writes, or none.
    PutBE16(file, 10, declaredTracks);
    PutBE16(file, 12, 96);
    for (uint32_t length : trackLengths) {
        // A track of a hostile length is written as its header alone.
        const uint32_t written = length > (1u << 20) ? 0 : length;
        const size_t at = file.size();
        // The new bytes are zero. That also supplies the delta time before the end-of-track event
        // and the event's last byte: a track of 100 bytes ends in FF 2F 00 at its offsets 97 to
        // 99.
        file.resize(at + 8 + written, 0);
        PutText(file, at, "MTrk");
        PutBE32(file, at + 4, length);
        // A delta time and an end-of-track event at the end of the track's bytes.
        if (written >= 4) {
            file[at + 8 + length - 3] = 0xFF;
            file[at + 8 + length - 2] = 0x2F;
        }
    }
    return file;
}

TEST(MidiWalker, TwoTracks)
{
    // 14 for the header, 8 + 100 for the first track and 8 + 2000 for the second make 2130.
    const ProbeResult r = ProbeAlone(MidiFile(1, 2, {100, 2000}), {ROW_MID});
    ASSERT_TRUE(r.found);
    EXPECT_EQ(r.size, 2130u);
    EXPECT_EQ(r.type, "MID");
}

TEST(MidiWalker, MissingTrackIsNotFound)
{
    // Three tracks are declared and two written. After the second, the walk finds no "MTrk", and
    // it must then drop the file rather than report the part it has measured.
    EXPECT_FALSE(ProbeAlone(MidiFile(1, 3, {100, 2000}), {ROW_MID}).found);
}

TEST(MidiWalker, TrackLengthThatOverflowsIsNotFound)
{
    // With its 8-byte header this track is 2^32 bytes long, which wraps to 0 in 32 bits: a walk
    // that added it so would land on the same track again.
    EXPECT_FALSE(ProbeAlone(MidiFile(0, 1, {0xFFFFFFF8}), {ROW_MID}).found);
    EXPECT_FALSE(ProbeAlone(MidiFile(1, 2, {100, 0xFFFFFFFF}), {ROW_MID}).found);
}

TEST(MidiWalker, TrackPastTheEndOfTheVolumeIsNotFound)
{
    // The second track's header lies beyond the volume's last unit.
    CDriveImage image;
    // The second track header would start at 14 + 8 + 5000 = 5022, but the file is cut after 1024
    // bytes and nothing is added behind it.
    const Bytes file = MidiFile(1, 2, {5000, 100});
    const uint32_t unit = image.Place(Bytes(file.begin(), file.begin() + 1024));
    auto driver = OpenDriveImage(image.Data(), {ROW_MID});
    EXPECT_FALSE(Probe(*driver, unit).found);
}

TEST(MidiWalker, ZeroTracksIsNotFoundAndReadsNothingFurther)
{
    // A header that declares no tracks, followed by a long row of valid track chunks:
    // the walk must not follow them through the volume.
    std::vector<uint32_t> tracks(2000, 500);
    const Bytes file = MidiFile(1, 0, tracks);
    CDriveImage image;
    const uint32_t unit = image.Place(file);
    image.AddNoise(4);
    auto memory = std::make_shared<CMemoryDevice>(image.Data());
    // The wrapper serves here as a read counter; no failing range is set on it.
    auto counting = std::make_shared<CFailingRangeDevice>(memory);
    CVirtualDriver driver;
    DriveInfo info;
    info.totalSectors = static_cast<uint32_t>(image.Data().size() / 512);
    ASSERT_TRUE(driver.AttachPhysicalDrive(counting, info));
    ASSERT_TRUE(driver.Open(DRIVE_REMOVABLE, "memory", true));
    // All rows are cleared first so that MIDI is the one type probed and no other walker adds to
    // the read count.
    driver.m_typeSelection.SetAll(false);
    driver.m_typeSelection.SetRow(ROW_MID, true);
    // Taken after the drive is attached and opened, so that reads made by those steps are not
    // charged to the probe.
    const uint64_t before = counting->ReadCount();
    EXPECT_FALSE(Probe(driver, unit).found);
    // The 2000 tracks take 508 bytes each, about a megabyte in all. A handful of reads is enough
    // for the header and shows that the walk did not go through them.
    EXPECT_LE(counting->ReadCount() - before, 4u);
}

// ---- MP3 ----------------------------------------------------------------------------

TEST(Mp3Helpers, Id3v2TagSize)
{
    Bytes tag(16, 0);
    PutText(tag, 0, "ID3");
    tag[3] = 3;
    tag[8] = 0x02;
    tag[9] = 0x01;
    // The size bytes carry seven bits each: 0x02 * 128 + 0x01 = 257, plus the 10-byte tag header
    // gives 267.
    EXPECT_EQ(Id3v2TagSize(tag.data()), 267u);
    tag[6] = 0xFF;   // only the low seven bits of each byte count
    EXPECT_EQ(Id3v2TagSize(tag.data()), 267u + (0x7Fu << 21));
    tag[6] = 0;
    tag[3] = 4;
    tag[5] = 0x10;   // version 2.4 with a footer: the first frame follows the footer
    // The footer adds 10 bytes to the 267 from before, with the size bytes unchanged.
    EXPECT_EQ(Id3v2TagSize(tag.data()), 277u);
    PutText(tag, 0, "IDX");
    // Zero means that no tag is there, so a caller can add the result to its start offset without
    // a separate test.
    EXPECT_EQ(Id3v2TagSize(tag.data()), 0u);
}

struct FrameCase {
    // The four header bytes as one big-endian number, the form in which Mp3Frames writes them.
    uint32_t header;
    bool isFrame;
    // Compared just for accepted headers; in the rejected cases it is a filler 0.
    uint32_t length;
};

class Mp3Frame : public testing::TestWithParam<FrameCase> {};

TEST_P(Mp3Frame, HeaderAndLength)
{
    const FrameCase& c = GetParam();
    EXPECT_EQ(IsMp3FrameHeader(c.header), c.isFrame);
    if (c.isFrame) {
        EXPECT_EQ(Mp3FrameLength(c.header), c.length);
    }
}

// Lengths are 144 * bit rate / sampling rate, rounded down, plus the padding byte: 144 * 128000 /
// 44100 gives 417, or 418 padded. Free format and the reserved rate still count as headers but
// yield 0 or 1, so a walker has to check the length before stepping by it.
INSTANTIATE_TEST_SUITE_P(
    Table, Mp3Frame,
    testing::Values(FrameCase{0xFFFB9000, true, 417},    // 128 kbit/s, 44.1 kHz
                    FrameCase{0xFFFB9200, true, 418},    // with padding
                    FrameCase{0xFFFA9000, true, 417},    // with CRC
                    FrameCase{0xFFFBE400, true, 960},    // 320 kbit/s, 48 kHz
                    FrameCase{0xFFFB1800, true, 144},    // 32 kbit/s, 32 kHz
                    FrameCase{0xFFFB0000, true, 0},      // free format
                    FrameCase{0xFFFB0200, true, 1},      // free format, padded
                    FrameCase{0xFFFB9C00, true, 0},      // reserved sampling rate
                    FrameCase{0xFFFBF000, false, 0},     // bit-rate index 15
                    FrameCase{0xFFF39000, false, 0},     // MPEG-2
                    FrameCase{0xFFFD9000, false, 0},     // Layer II
                    FrameCase{0xFFDB9000, false, 0},     // sync incomplete
                    FrameCase{0x49443303, false, 0}));

Bytes Mp3Frames(uint32_t header, int count)
{
    Bytes stream;
    // The header must give a length of at least 4, or the frame has no room for the header itself.
    // A free-format header does not qualify.
    const uint32_t length = Mp3FrameLength(header);
    for (int i = 0; i < count; ++i) {
        const size_t at = stream.size();
        // The filler 0x55 contains no 0xFF, so no false sync can appear inside a frame.
        stream.resize(at + length, 0x55);
        PutBE32(stream, at, header);
    }
    return stream;
}

TEST(Mp3Walker, SingleFrameIsNotFound)
{
    CDriveImage image;
    const uint32_t unit = image.Place(Mp3Frames(0xFFFB9000, 1));
    // The added units let the header after the frame be read, so the refusal is due to the lone
    // frame and not to the end of the volume.
    image.AddUnits(4);
    auto driver = OpenDriveImage(image.Data(), {ROW_MP3});
    EXPECT_FALSE(Probe(*driver, unit).found);
}

TEST(Mp3Walker, FramesThenAnId3v1Tag)
{
    Bytes file = Mp3Frames(0xFFFB9000, 3);
    Bytes v1(128, ' ');
    PutText(v1, 0, "TAGSomething");
    // Without the tag the size is 3 * 417 = 1251. With it, the fixed 128 bytes after the last
    // frame belong to the file and make 1379.
    for (const bool withTag : {false, true}) {
        Bytes content = file;
        if (withTag)
            content.insert(content.end(), v1.begin(), v1.end());
        CDriveImage image;
        const uint32_t unit = image.Place(content);
        image.AddUnits(4);
        auto driver = OpenDriveImage(image.Data(), {ROW_MP3});
        const ProbeResult r = Probe(*driver, unit);
        ASSERT_TRUE(r.found);
        EXPECT_EQ(r.size, 3 * 417u + (withTag ? 128 : 0));
    }
}

TEST(Mp3Walker, StreamIntoTheEndOfTheVolumeIsNotFound)
{
    // 32 frames of 144 bytes fill nine units exactly. When the volume ends there the
    // next header cannot be read; one more unit of zeros and the stream is found.
    const Bytes frames = Mp3Frames(0xFFFB1800, 32);
    // The test rests on the stream ending exactly at a unit boundary, so this is checked before
    // anything is probed.
    ASSERT_EQ(frames.size(), 9u * 512);
    for (const bool zerosAfter : {false, true}) {
        CDriveImage image;
        const uint32_t unit = image.Place(frames);
        if (zerosAfter)
            image.AddUnits(1);
        auto driver = OpenDriveImage(image.Data(), {ROW_MP3});
        const ProbeResult r = Probe(*driver, unit);
        EXPECT_EQ(r.found, zerosAfter);
        if (zerosAfter) {
            EXPECT_EQ(r.size, frames.size());
        }
    }
}

TEST(Mp3Walker, FreeFormatFrameIsNotFound)
{
    Bytes file = Mp3Frames(0xFFFB9000, 4);
    PutBE32(file, 0, 0xFFFB0000);
    EXPECT_FALSE(ProbeAlone(file, {ROW_MP3}).found);
    // Further on, a free-format frame also ends the walk with no find.
    file = Mp3Frames(0xFFFB9000, 4);
    // The third frame, at offset 834, now has a length of 1. Two good frames precede it, yet they
    // are not reported as a shorter file.
    PutBE32(file, 417 * 2, 0xFFFB0200);
    EXPECT_FALSE(ProbeAlone(file, {ROW_MP3}).found);
}

TEST(Mp3Walker, Id3v2TagWithFooter)
{
    Bytes file(10 + 40 + 10, 0);
    PutText(file, 0, "ID3");
    file[3] = 4;
    file[5] = 0x10;
    // The tag's size field counts the 40 bytes of its body, without the 10-byte header or footer.
    // The first frame is therefore at 60; stepping just 50 bytes would land on "3DI".
    file[9] = 40;
    PutText(file, 50, "3DI");
    const Bytes frames = Mp3Frames(0xFFFB9000, 3);
    file.insert(file.end(), frames.begin(), frames.end());
    CDriveImage image;
    const uint32_t unit = image.Place(file);
    image.AddUnits(2);
    auto driver = OpenDriveImage(image.Data(), {ROW_MP3});
    const ProbeResult r = Probe(*driver, unit);
    ASSERT_TRUE(r.found);
    EXPECT_EQ(r.size, file.size());
}

TEST(Mp3Walker, HugeId3v2TagIsNotFound)
{
    Bytes file(512, 0);
    PutText(file, 0, "ID3");
    file[3] = 3;
    file[6] = file[7] = file[8] = file[9] = 0x7F;   // 256 MiB: beyond this volume
    EXPECT_FALSE(ProbeAlone(file, {ROW_MP3}).found);
}

// ---- ISO media ----------------------------------------------------------------------

Bytes Atom(const char* type, uint32_t size, uint32_t fieldSize)
{
    // size is what is really allocated and must hold the 8-byte atom header; fieldSize is what the
    // atom claims. They differ when a test needs the 64-bit form or a false size.
    Bytes atom(size, 0);
    PutBE32(atom, 0, fieldSize);
    PutText(atom, 4, type);
    return atom;
}

Bytes Atom(const char* type, uint32_t size)
{
    return Atom(type, size, size);
}

Bytes Join(std::initializer_list<Bytes> parts)
{
    Bytes all;
    for (const Bytes& part : parts)
        all.insert(all.end(), part.begin(), part.end());
    return all;
}

Bytes Ftyp(const char* brand)
{
    // The brand follows the atom header; the remaining 12 bytes stay zero.
    Bytes ftyp = Atom("ftyp", 24);
    PutText(ftyp, 8, brand);
    return ftyp;
}

TEST(IsoMediaWalker, SumOfTheTopLevelAtoms)
{
    CDriveImage image;
    const uint32_t unit = image.Place(Join({Ftyp("isom"), Atom("moov", 1000), Atom("mdat", 500000)}));
    image.AddUnits(4);
    auto driver = OpenDriveImage(image.Data(), {ROW_MP4});
    const ProbeResult r = Probe(*driver, unit);
    ASSERT_TRUE(r.found);
    // 24 + 1000 + 500000. The added units after the last atom hold no atom type, which ends the
    // sum without spoiling the find.
    EXPECT_EQ(r.size, 501024u);
}

TEST(IsoMediaWalker, UnlistedAtomEndsTheLength)
{
    CDriveImage image;
    const uint32_t unit =
        image.Place(Join({Ftyp("mp42"), Atom("moov", 1000), Atom("uuid", 64), Atom("mdat", 5000)}));
    image.AddUnits(4);
    auto driver = OpenDriveImage(image.Data(), {ROW_MP4});
    const ProbeResult r = Probe(*driver, unit);
    ASSERT_TRUE(r.found);
    // The count stops at 24 + 1000. The "mdat" behind the unlisted atom is not reached, but what
    // was measured before it is kept as a find.
    EXPECT_EQ(r.size, 1024u);
}

TEST(IsoMediaWalker, QuickTimeStartingWithMoov)
{
    // There is no "ftyp" here. The 8-byte "wide" is an atom with nothing but its header, the
    // smallest size that can be stepped over.
    const ProbeResult r = ProbeAlone(Join({Atom("moov", 700), Atom("wide", 8), Atom("mdat", 3000)}), {ROW_MOV});
    ASSERT_TRUE(r.found);
    EXPECT_EQ(r.type, "MOV");
    EXPECT_EQ(r.size, 3708u);
}

TEST(IsoMediaWalker, LargeSizeForm)
{
    // size field 1: the atom's size is the 64-bit number after its type.
    Bytes mdat = Atom("mdat", 4096, 1);
    PutBE32(mdat, 8, 0);
    PutBE32(mdat, 12, 4096);
    const ProbeResult r = ProbeAlone(Join({Ftyp("isom"), mdat, Atom("moov", 600)}), {ROW_MP4});
    ASSERT_TRUE(r.found);
    EXPECT_EQ(r.size, 24u + 4096 + 600);
}

struct BadAtomCase {
    const char* name;
    uint32_t fieldSize;
    // Written into bytes 8 to 15 in every case, but it is a size just when fieldSize is 1;
    // otherwise those bytes are content.
    uint64_t largeSize;
};

class BadMdat : public testing::TestWithParam<BadAtomCase> {};

TEST_P(BadMdat, IsNotFound)
{
    Bytes mdat = Atom("mdat", 64, GetParam().fieldSize);
    PutBE32(mdat, 8, static_cast<uint32_t>(GetParam().largeSize >> 32));
    PutBE32(mdat, 12, static_cast<uint32_t>(GetParam().largeSize));
    // "ftyp" and "moov" are good and end at 124. Unlike an unlisted atom, a listed one with a bad
    // size must discard the whole file, not end it there.
    EXPECT_FALSE(ProbeAlone(Join({Ftyp("isom"), Atom("moov", 100), mdat}), {ROW_MP4}).found);
}

// 7 is less than the 8-byte header and 12 less than the 16-byte header of the large form. Added to
// the offset 124, LargeHuge wraps to 108 in 64 bits and Near4G to 108 in 32 bits. LargeAtLimit is
// 512 MiB.
INSTANTIATE_TEST_SUITE_P(Table, BadMdat,
                         testing::Values(BadAtomCase{"ToTheEnd", 0, 0}, BadAtomCase{"BelowHeader", 7, 0},
                                         BadAtomCase{"LargeBelowHeader", 1, 12},
                                         BadAtomCase{"LargeHuge", 1, 0xFFFFFFFFFFFFFFF0ull},
                                         BadAtomCase{"LargeAtLimit", 1, 0x20000000ull},
                                         BadAtomCase{"Near4G", 0xFFFFFFF0u, 0},
                                         BadAtomCase{"PastTheVolume", 0x100000u, 0}),
                         [](const testing::TestParamInfo<BadAtomCase>& info) { return info.param.name; });

}  // namespace
