// The picture length walkers, on real files made by ImageMagick and on small crafted
// files for the corner cases. Every file is laid into a memory image at a unit boundary
// and probed the way the sweep probes a unit.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <functional>
#include <optional>
#include <string>
#include <tuple>

#include <unistd.h>

#include "CarvingTestSupport.h"
#include "carving/ByteOrder.h"
#include "carving/Walkers.h"
#include "carving/VirtualDriver.h"
#include "platform/MemoryDevice.h"
#include "platform/ReadAheadDevice.h"

namespace {

constexpr uint32_t S = CDriveImage::kUnitBytes;

// Lays `file` at unit 2 of a fresh image, follows it with `after`, and probes unit 2.
ProbeResult ProbeAlone(const Bytes& file, uint32_t noiseUnitsAfter = 2)
{
    CDriveImage image;
    const uint32_t unit = image.Place(file);
    image.AddNoiseUnits(noiseUnitsAfter);
    auto driver = OpenDriveImageAllTypes(image.Data(), ImageReading::ReadAhead);
    return Probe(*driver, unit);
}

void Append(Bytes& to, const Bytes& more)
{
    to.insert(to.end(), more.begin(), more.end());
}

void PutLE32(Bytes& b, size_t at, uint32_t v)
{
    for (int i = 0; i < 4; ++i)
        b[at + i] = static_cast<uint8_t>(v >> (8 * i));
}

void PutBE16(Bytes& b, size_t at, uint16_t v)
{
    b[at] = static_cast<uint8_t>(v >> 8);
    b[at + 1] = static_cast<uint8_t>(v);
}

void PutBE32(Bytes& b, size_t at, uint32_t v)
{
    for (int i = 0; i < 4; ++i)
        b[at + i] = static_cast<uint8_t>(v >> (24 - 8 * i));
}

// ---- Real pictures -----------------------------------------------------------------

struct RealPicture {
    const char* file;
    const char* type;
};

std::ostream& operator<<(std::ostream& out, const RealPicture& p)
{
    return out << p.file;
}

const RealPicture kRealPictures[] = {
    {"truecolor.bmp", "BMP"}, {"palette.bmp", "BMP"},   {"still.gif", "GIF"},     {"animated.gif", "GIF"},
    {"photo.jpg", "JPG"},     {"plain.jpg", "JPG"},     {"picture.png", "PNG"},   {"alpha.png", "PNG"},
    {"rle8.psd", "PSD"},      {"rle16.psd", "PSD"},     {"raw8.psd", "PSD"},      {"bitmap-raw.psd", "PSD"},
    {"bitmap-rle.psd", "PSD"}, {"picture.tga", "TGA"},  {"rle.tga", "TGA"},
};

// All the pictures on one image, one after another with a unit of noise between them,
// so a walker that overshoots runs into the next picture.
class RealPictureTest : public ::testing::TestWithParam<RealPicture> {
protected:
    static void SetUpTestSuite()
    {
        CDriveImage image;
        for (const RealPicture& picture : kRealPictures) {
            const Bytes content = ReadFileBytes(PictureFixtures() / picture.file);
            s_starts.push_back(image.Place(content));
            s_sizes.push_back(static_cast<uint32_t>(content.size()));
            image.AddNoiseUnits(1, static_cast<uint32_t>(s_starts.size()));
        }
        s_driver = OpenDriveImageAllTypes(image.Data(), ImageReading::ReadAhead).release();
    }
    static void TearDownTestSuite()
    {
        delete s_driver;
        s_driver = nullptr;
    }

    static inline std::vector<uint32_t> s_starts;
    static inline std::vector<uint32_t> s_sizes;
    static inline CVirtualDriver* s_driver = nullptr;
};

TEST_P(RealPictureTest, IsMeasuredAtExactlyItsFileSize)
{
    size_t index = 0;
    while (std::strcmp(kRealPictures[index].file, GetParam().file) != 0)
        ++index;
    const ProbeResult find = Probe(*s_driver, s_starts[index]);
    ASSERT_TRUE(find.found);
    EXPECT_EQ(find.type, GetParam().type);
    EXPECT_EQ(find.size, s_sizes[index]);
}

INSTANTIATE_TEST_SUITE_P(ImageMagick, RealPictureTest, ::testing::ValuesIn(kRealPictures),
                         [](const auto& info) {
                             std::string name = info.param.file;
                             std::replace_if(name.begin(), name.end(), [](char c) { return !isalnum(c); }, '_');
                             return name;
                         });

// ---- BMP -----------------------------------------------------------------------------

Bytes BitmapHeader(uint32_t fileSize, uint16_t planes, uint16_t bitsPerPixel, uint32_t compression)
{
    Bytes b(std::max<uint32_t>(fileSize, 64), 0x11);
    std::fill(b.begin(), b.begin() + 54, 0);
    b[0] = 'B';
    b[1] = 'M';
    PutLE32(b, 2, fileSize);
    b[26] = static_cast<uint8_t>(planes);
    b[28] = static_cast<uint8_t>(bitsPerPixel);
    PutLE32(b, 30, compression);
    return b;
}

TEST(BmpWalkerTest, TakesTheFileSizeFieldOfAPlausibleHeader)
{
    ProbeResult find = ProbeAlone(BitmapHeader(3000, 1, 24, 0));
    ASSERT_TRUE(find.found);
    EXPECT_EQ(find.size, 3000u);
    EXPECT_EQ(find.type, "BMP");
}

TEST(BmpWalkerTest, RejectsImplausibleHeaders)
{
    EXPECT_FALSE(ProbeAlone(BitmapHeader(3000, 1, 24, 6)).found);   // no such compression
    EXPECT_FALSE(ProbeAlone(BitmapHeader(3000, 2, 24, 0)).found);   // planes
    EXPECT_FALSE(ProbeAlone(BitmapHeader(3000, 1, 2, 0)).found);    // bits per pixel
    Bytes reserved = BitmapHeader(3000, 1, 8, 1);
    reserved[8] = 1;
    EXPECT_FALSE(ProbeAlone(reserved).found);
}

// ---- GIF -----------------------------------------------------------------------------

// A GIF89a screen descriptor of 13 bytes with the packed byte given.
Bytes GifHeader(uint8_t packed)
{
    return {'G', 'I', 'F', '8', '9', 'a', 16, 0, 16, 0, packed, 0, 0};
}

TEST(GifWalkerTest, BlocksStartAfterAGlobalTableOf256Entries)
{
    Bytes gif = GifHeader(0xF7);
    gif.resize(13 + 768, 0x3B);   // trailer bytes inside the table must be passed over
    gif.push_back(0x3B);
    const ProbeResult find = ProbeAlone(gif);
    ASSERT_TRUE(find.found);
    EXPECT_EQ(find.size, 782u);
}

TEST(GifWalkerTest, GraphicControlBlockMustEndWithZero)
{
    Bytes good = GifHeader(0);
    Append(good, {0x21, 0xF9, 0x04, 0x00, 0x0A, 0x00, 0x00, 0x00, 0x3B});
    EXPECT_EQ(ProbeAlone(good).size, good.size());

    Bytes bad = good;
    bad[13 + 7] = 0x07;
    EXPECT_FALSE(ProbeAlone(bad).found);
}

TEST(GifWalkerTest, ApplicationExtensionAndImageWithLocalTable)
{
    Bytes gif = GifHeader(0);
    // NETSCAPE looping block: 11-byte identifier, a 3-byte sub-block, the terminator.
    Append(gif, {0x21, 0xFF, 0x0B, 'N', 'E', 'T', 'S', 'C', 'A', 'P', 'E', '2', '.', '0', 0x03, 0x01, 0x00, 0x00, 0x00});
    // Image: descriptor with a local table of 4 entries, code size, two data sub-blocks.
    Append(gif, {0x2C, 0, 0, 0, 0, 16, 0, 16, 0, 0x81});
    Append(gif, Bytes(12, 0x3B));
    Append(gif, {0x02, 0x03, 0x3B, 0x3B, 0x3B, 0x01, 0x3B, 0x00});
    gif.push_back(0x3B);
    const ProbeResult find = ProbeAlone(gif);
    ASSERT_TRUE(find.found);
    EXPECT_EQ(find.size, gif.size());
}

TEST(GifWalkerTest, StrayBytesBetweenBlocksStayInsideTheFind)
{
    Bytes gif = GifHeader(0);
    Append(gif, {0x00, 0x00, 0x3B});
    EXPECT_EQ(ProbeAlone(gif).size, gif.size());
}

TEST(GifWalkerTest, GifWhoseTrailerNeverComesIsNotFound)
{
    Bytes gif = GifHeader(0);
    Append(gif, {0x21, 0xFE, 0x05, 'h', 'e', 'l', 'l', 'o'});   // comment, cut off
    CDriveImage image;
    const uint32_t unit = image.Place(gif);
    auto driver = OpenDriveImageAllTypes(image.Data(), ImageReading::ReadAhead);
    EXPECT_FALSE(Probe(*driver, unit).found);
}

// ---- JPEG ----------------------------------------------------------------------------

Bytes FixtureBytes(const char* name)
{
    return ReadFileBytes(PictureFixtures() / name);
}

TEST(JpegWalkerTest, ThumbnailInsideExifDoesNotEndTheWalk)
{
    const Bytes photo = FixtureBytes("photo.jpg");
    // The thumbnail's own end marker lies well before the picture's.
    const uint8_t eoi[2] = {0xFF, 0xD9};
    const auto first = std::search(photo.begin(), photo.end(), eoi, eoi + 2);
    ASSERT_LT(first - photo.begin(), static_cast<std::ptrdiff_t>(photo.size() / 2));
    EXPECT_EQ(ProbeAlone(photo).size, photo.size());
}

TEST(JpegWalkerTest, HuffmanTablesInOneSegmentAreWalkedTableByTable)
{
    std::vector<JpegSegment> segments;
    Bytes scan;
    ASSERT_TRUE(SplitJpeg(FixtureBytes("plain.jpg"), segments, scan));
    // Cameras write all four tables into one segment; merge them that way.
    JpegSegment merged{0xC4, {}};
    std::vector<JpegSegment> rewritten;
    for (const JpegSegment& segment : segments) {
        if (segment.marker == 0xC4) {
            Append(merged.payload, segment.payload);
            if (merged.payload.size() == segment.payload.size())
                rewritten.push_back({0xC4, {}});   // where the first table was
        } else {
            rewritten.push_back(segment);
        }
    }
    ASSERT_GE(merged.payload.size() + 2, 208u);
    for (JpegSegment& segment : rewritten)
        if (segment.marker == 0xC4)
            segment = merged;
    const Bytes jpeg = JoinJpeg(rewritten, scan);
    EXPECT_EQ(ProbeAlone(jpeg).size, jpeg.size());
}

TEST(JpegWalkerTest, EmptySegmentIsAccepted)
{
    std::vector<JpegSegment> segments;
    Bytes scan;
    ASSERT_TRUE(SplitJpeg(FixtureBytes("plain.jpg"), segments, scan));
    segments.insert(segments.begin(), JpegSegment{0xFE, {}});   // a comment of length 2
    const Bytes jpeg = JoinJpeg(segments, scan);
    EXPECT_EQ(ProbeAlone(jpeg).size, jpeg.size());
}

TEST(JpegWalkerTest, MalformedSegmentsAreNotFound)
{
    const Bytes eoiBeforeScan = {0xFF, 0xD8, 0xFF, 0xE0, 0x00, 0x04, 0x4A, 0x46, 0xFF, 0xD9, 0xFF, 0xDA, 0xFF, 0xD9};
    EXPECT_FALSE(ProbeAlone(eoiBeforeScan).found);
    const Bytes lengthOne = {0xFF, 0xD8, 0xFF, 0xFE, 0x00, 0x01, 0xFF, 0xDA, 0x00, 0xFF, 0xD9};
    EXPECT_FALSE(ProbeAlone(lengthOne).found);
}

TEST(JpegWalkerTest, JunkAfterAStartMarkerDoesNotSwallowTheNextPicture)
{
    // A unit of free space that happens to begin FF D8; its third byte is not FF. Read
    // without looking at that byte, 00 DA would be a start of scan, and the search for
    // FF D9 would end at the real picture's end marker: one junk find covering it.
    Bytes junk(S, 0x33);
    junk[0] = 0xFF;
    junk[1] = 0xD8;
    junk[2] = 0x00;
    junk[3] = 0xDA;
    const Bytes real = FixtureBytes("plain.jpg");

    CDriveImage image;
    const uint32_t junkUnit = image.Place(junk);
    image.AddUnits(2, 0x33);
    const uint32_t realUnit = image.Place(real);
    image.AddNoiseUnits(2);
    auto driver = OpenDriveImageAllTypes(image.Data(), ImageReading::ReadAhead);

    EXPECT_FALSE(Probe(*driver, junkUnit).found);
    const ProbeResult find = Probe(*driver, realUnit);
    ASSERT_TRUE(find.found);
    EXPECT_EQ(find.size, real.size());
}

TEST(JpegWalkerTest, PictureCutOffByTheVolumeEndIsNotFound)
{
    Bytes jpeg = FixtureBytes("plain.jpg");
    jpeg.resize(jpeg.size() - 2);   // the end marker is missing
    CDriveImage image;
    const uint32_t unit = image.Place(jpeg);
    auto driver = OpenDriveImageAllTypes(image.Data(), ImageReading::ReadAhead);
    EXPECT_FALSE(Probe(*driver, unit).found);
}

// ---- PNG -----------------------------------------------------------------------------

const Bytes kEmptyIend = {0, 0, 0, 0, 'I', 'E', 'N', 'D', 0xAE, 0x42, 0x60, 0x82};

// The PNG signature followed by filler up to `length` bytes.
Bytes PngStart(size_t length)
{
    Bytes png(length, 0x20);
    const uint8_t signature[8] = {0x89, 'P', 'N', 'G', 0x0D, 0x0A, 0x1A, 0x0A};
    std::copy(std::begin(signature), std::end(signature), png.begin());
    return png;
}

TEST(PngWalkerTest, EndChunkSplitAcrossUnitsEndsThePicture)
{
    Bytes png = PngStart(S - 6);
    Append(png, kEmptyIend);   // bytes S-6 .. S+5: split over the first two units
    const size_t end = png.size();
    png.resize(2 * S + 100, 0x20);
    Append(png, kEmptyIend);
    EXPECT_EQ(ProbeAlone(png).size, end);
}

TEST(PngWalkerTest, PngWithoutEndChunkIsNotFound)
{
    const Bytes png = PngStart(3 * S);
    EXPECT_FALSE(ProbeAlone(png, 0).found);
}

// ---- PSD -----------------------------------------------------------------------------

struct PsdHeader {
    uint16_t channels = 3;
    uint32_t height = 100;
    uint32_t width = 100;
    uint16_t depth = 8;
    uint16_t mode = 3;
    uint16_t compression = 0;
};

// The header, three empty sections and the compression word: 40 bytes.
Bytes PsdStart(const PsdHeader& h)
{
    Bytes b(40, 0);
    std::memcpy(b.data(), "8BPS", 4);
    PutBE16(b, 4, 1);
    PutBE16(b, 12, h.channels);
    PutBE32(b, 14, h.height);
    PutBE32(b, 18, h.width);
    PutBE16(b, 22, h.depth);
    PutBE16(b, 24, h.mode);
    PutBE16(b, 38, h.compression);
    return b;
}

TEST(PsdWalkerTest, RawDataSizeFollowsFromTheHeader)
{
    Bytes psd = PsdStart({});
    psd.resize(30040, 0x80);
    const ProbeResult find = ProbeAlone(psd);
    ASSERT_TRUE(find.found);
    EXPECT_EQ(find.size, 30040u);
    EXPECT_EQ(find.type, "PSD");
}

TEST(PsdWalkerTest, OneBitRawRowsAreWholeBytes)
{
    PsdHeader h;
    h.channels = 1;
    h.width = 121;   // 16 bytes a row
    h.height = 77;
    h.depth = 1;
    h.mode = 0;
    EXPECT_EQ(ProbeAlone(PsdStart(h)).size, 40u + 16 * 77);
}

TEST(PsdWalkerTest, ImplausibleHeadersAreNotFound)
{
    auto with = [](auto change) {
        PsdHeader h;
        change(h);
        return ProbeAlone(PsdStart(h)).found;
    };
    EXPECT_FALSE(with([](PsdHeader& h) { h.height = 30001; }));
    EXPECT_FALSE(with([](PsdHeader& h) { h.width = 30001; }));
    EXPECT_FALSE(with([](PsdHeader& h) { h.channels = 25; }));
    EXPECT_FALSE(with([](PsdHeader& h) { h.depth = 32; }));
    EXPECT_FALSE(with([](PsdHeader& h) { h.mode = 5; }));
    EXPECT_FALSE(with([](PsdHeader& h) { h.compression = 2; }));
    // 24 channels of 30000 x 30000 16-bit samples: far beyond the largest find.
    EXPECT_FALSE(with([](PsdHeader& h) {
        h.channels = 24;
        h.width = h.height = 30000;
        h.depth = 16;
    }));
    EXPECT_TRUE(with([](PsdHeader& h) { h.width = h.height = 20000; h.channels = 1; h.mode = 1; }));
}

TEST(PsdWalkerTest, RunLengthDataIsFollowedRunByRun)
{
    PsdHeader h;
    h.channels = 1;
    h.width = 2;
    h.height = 2;
    h.mode = 1;
    h.compression = 1;
    Bytes psd = PsdStart(h);
    Append(psd, {0, 2, 0, 2});                   // row byte counts, not used
    Append(psd, {0x01, 0xAA, 0xBB, 0xFF, 0xCC}); // two literals, then a run of two
    EXPECT_EQ(ProbeAlone(psd).size, psd.size());

    // A writer that closes each row with a no-op byte: the last one belongs to the file.
    Bytes padded = PsdStart(h);
    Append(padded, {0, 3, 0, 3});
    Append(padded, {0x01, 0xAA, 0xBB, 0x80, 0xFF, 0xCC, 0x80});
    EXPECT_EQ(ProbeAlone(padded).size, padded.size());
}

// ---- TGA -----------------------------------------------------------------------------

enum class TgaTrailer { None, Footer, ExtensionAndFooter };

// The version 2 footer: extension area offset, developer directory offset, signature.
Bytes TgaFooter(uint32_t extensionOffset)
{
    Bytes footer(26, 0);
    PutLE32(footer, 0, extensionOffset);
    std::memcpy(footer.data() + 8, "TRUEVISION-XFILE.", 18);   // with its zero byte
    return footer;
}

// An extension area: its size (495) first, the author's name, the rest zero.
Bytes TgaExtensionArea()
{
    Bytes area(495, 0);
    area[0] = 0xEF;
    area[1] = 0x01;
    std::memcpy(area.data() + 2, "Snapmend", 8);
    return area;
}

Bytes WithTrailer(Bytes tga, TgaTrailer trailer)
{
    const auto dataEnd = static_cast<uint32_t>(tga.size());
    if (trailer == TgaTrailer::ExtensionAndFooter)
        Append(tga, TgaExtensionArea());
    if (trailer != TgaTrailer::None)
        Append(tga, TgaFooter(trailer == TgaTrailer::ExtensionAndFooter ? dataEnd : 0));
    return tga;
}

// ImageMagick's Targa files (it writes no footer), each with the trailers a version 2
// writer adds.
class TgaSizingTest : public ::testing::TestWithParam<std::tuple<const char*, TgaTrailer>> {};

TEST_P(TgaSizingTest, IsMeasuredFromItsHeaderToTheEndOfItsTrailer)
{
    const auto& [file, trailer] = GetParam();
    const Bytes tga = WithTrailer(FixtureBytes(file), trailer);
    // Another Targa with a footer right behind it: a walk that ran on would take it in.
    CDriveImage image;
    const uint32_t unit = image.Place(tga);
    image.Place(WithTrailer(FixtureBytes("bare.tga"), TgaTrailer::Footer));
    image.AddNoiseUnits(2);
    auto driver = OpenDriveImageAllTypes(image.Data(), ImageReading::ReadAhead);
    const ProbeResult find = Probe(*driver, unit);
    ASSERT_TRUE(find.found);
    EXPECT_EQ(find.type, "TGA");
    EXPECT_EQ(find.size, tga.size());
}

const char* const kTgaFiles[] = {
    "bare.tga",        // true colour, 24 bits
    "bare-rle.tga",    // run-length true colour
    "alpha-rle.tga",   // run-length, 32 bits with alpha
    "id.tga",          // with an image ID
    "mapped.tga",      // colour-mapped
    "mapped-rle.tga",  // run-length colour-mapped
    "grey-rle.tga",    // run-length grey
};

std::string TgaCaseName(const ::testing::TestParamInfo<std::tuple<const char*, TgaTrailer>>& info)
{
    std::string name = std::get<0>(info.param);
    std::replace_if(name.begin(), name.end(), [](char c) { return !isalnum(c); }, '_');
    switch (std::get<1>(info.param)) {
    case TgaTrailer::None: return name + "_NoFooter";
    case TgaTrailer::Footer: return name + "_Footer";
    case TgaTrailer::ExtensionAndFooter: return name + "_ExtensionAndFooter";
    }
    return name;
}

INSTANTIATE_TEST_SUITE_P(ImageMagick, TgaSizingTest,
                         ::testing::Combine(::testing::ValuesIn(kTgaFiles),
                                            ::testing::Values(TgaTrailer::None, TgaTrailer::Footer,
                                                              TgaTrailer::ExtensionAndFooter)),
                         TgaCaseName);

TEST(TgaWalkerTest, FooterAfterAPostageStampIsFoundThroughTheExtensionArea)
{
    Bytes tga = FixtureBytes("bare.tga");
    const auto dataEnd = static_cast<uint32_t>(tga.size());
    Append(tga, TgaExtensionArea());
    Bytes stamp = {8, 8};                       // an 8 x 8 postage stamp of 24-bit pixels
    stamp.resize(2 + 8 * 8 * 3, 0x5A);
    Append(tga, stamp);
    Append(tga, TgaFooter(dataEnd));
    EXPECT_EQ(ProbeAlone(tga).size, tga.size());
}

TEST(TgaWalkerTest, FooterThatNamesAnotherExtensionAreaIsLeftOut)
{
    // Bytes after the picture that happen to begin like an extension area, and further on
    // the footer of some other file: the picture ends where its data end.
    const Bytes bare = FixtureBytes("bare.tga");
    Bytes tga = bare;
    Append(tga, TgaExtensionArea());
    tga.resize(tga.size() + 1000, 0x5A);
    Append(tga, TgaFooter(static_cast<uint32_t>(bare.size()) + 7));
    EXPECT_EQ(ProbeAlone(tga).size, bare.size());
}

// Headers that a reader would refuse, made from real files by changing one field.
struct TgaHeaderCase {
    const char* name;
    const char* file;
    size_t offset;
    Bytes bytes;
};

std::ostream& operator<<(std::ostream& out, const TgaHeaderCase& c)
{
    return out << c.name;
}

class TgaHeaderTest : public ::testing::TestWithParam<TgaHeaderCase> {};

TEST_P(TgaHeaderTest, ImplausibleHeaderIsNotFound)
{
    const TgaHeaderCase& c = GetParam();
    Bytes tga = WithTrailer(FixtureBytes(c.file), TgaTrailer::Footer);
    std::copy(c.bytes.begin(), c.bytes.end(), tga.begin() + static_cast<std::ptrdiff_t>(c.offset));
    EXPECT_FALSE(ProbeAlone(tga).found);
}

const TgaHeaderCase kTgaHeaders[] = {
    {"ZeroWidth", "bare.tga", 12, {0, 0}},
    {"ZeroHeight", "bare-rle.tga", 14, {0, 0}},
    {"TwelveBitsPerPixel", "bare.tga", 16, {12}},
    {"GreyOf24Bits", "grey-rle.tga", 16, {24}},
    {"ReservedDescriptorBits", "bare.tga", 17, {0x40}},
    {"UnknownImageType", "bare.tga", 2, {4}},
    {"MapLengthWithoutMap", "bare.tga", 5, {64, 0}},
    {"MappedWithEmptyMap", "mapped.tga", 5, {0, 0}},
    {"MapEntriesOf20Bits", "mapped.tga", 7, {20}},
    {"MapBeyondWhatAByteIndexNames", "mapped-rle.tga", 3, {250, 0}},
};

INSTANTIATE_TEST_SUITE_P(Fields, TgaHeaderTest, ::testing::ValuesIn(kTgaHeaders),
                         [](const auto& info) { return std::string(info.param.name); });

// ---- Whole cards: which finds a sweep makes ------------------------------------------

uint32_t Crc32(const uint8_t* data, size_t length)
{
    uint32_t crc = 0xFFFFFFFF;
    for (size_t i = 0; i < length; ++i) {
        crc ^= data[i];
        for (int bit = 0; bit < 8; ++bit)
            crc = (crc >> 1) ^ (0xEDB88320u & (0u - (crc & 1)));
    }
    return ~crc;
}

// picture.png with a text chunk put in before its end chunk, so that the 12-byte end chunk
// has `bytesInLastUnit` of its bytes in the file's last unit and the rest in the one before.
Bytes PngWithSplitEndChunk(uint32_t bytesInLastUnit)
{
    Bytes png = FixtureBytes("picture.png");
    const size_t endChunk = png.size() - kEmptyIend.size();
    // Keyword, zero byte, text: sized so that the file ends where it should.
    size_t textBytes = (bytesInLastUnit + 2 * S - (png.size() + 12) % S) % S;
    if (textBytes < 9)
        textBytes += S;
    Bytes chunk(8 + textBytes + 4, 'x');
    PutBE32(chunk, 0, static_cast<uint32_t>(textBytes));
    std::memcpy(chunk.data() + 4, "tEXtComment", 11);
    chunk[4 + 4 + 7] = 0;
    PutBE32(chunk, 8 + textBytes, Crc32(chunk.data() + 4, 4 + textBytes));
    png.insert(png.begin() + static_cast<std::ptrdiff_t>(endChunk), chunk.begin(), chunk.end());
    return png;
}

Bytes JpegCutShort()
{
    Bytes jpeg = FixtureBytes("plain.jpg");
    jpeg.resize(jpeg.size() * 3 / 5);   // the rest lies elsewhere on the card
    return jpeg;
}

Bytes JpegRest()
{
    const Bytes jpeg = FixtureBytes("plain.jpg");
    return Bytes(jpeg.begin() + static_cast<std::ptrdiff_t>(jpeg.size() * 3 / 5), jpeg.end());
}

// `segments` put in after the start of image, behind a comment segment sized so that the
// byte `embeddedAt` of the result (counted without that comment) begins a unit.
Bytes JpegWithUnitAlignedSegments(std::vector<JpegSegment> segments, const Bytes& scan, size_t embeddedAt)
{
    const size_t comment = (2 * S - (embeddedAt + 4) % S) % S;
    segments.insert(segments.begin(), JpegSegment{0xFE, Bytes(comment, 'c')});
    Bytes jpeg = JoinJpeg(segments, scan);
    const size_t at = embeddedAt + 4 + comment;
    if (at % S != 0 || at + 3 > jpeg.size() || jpeg[at] != 0xFF || jpeg[at + 1] != 0xD8 || jpeg[at + 2] != 0xFF)
        return {};   // not the layout the case is about
    return jpeg;
}

// photo.jpg (EXIF in APP1 with a JPEG thumbnail), its thumbnail's FF D8 FF at a unit start.
Bytes JpegWithThumbnailAtAUnitStart()
{
    const Bytes photo = FixtureBytes("photo.jpg");
    std::vector<JpegSegment> segments;
    Bytes scan;
    if (!SplitJpeg(photo, segments, scan))
        return {};
    const uint8_t start[3] = {0xFF, 0xD8, 0xFF};
    const auto thumbnail = std::search(photo.begin() + 2, photo.end(), start, start + 3);
    return JpegWithUnitAlignedSegments(segments, scan, static_cast<size_t>(thumbnail - photo.begin()));
}

// plain.jpg carrying a large preview (photo.jpg, itself with a thumbnail) in APP2
// segments of 20,000 bytes ahead of its own, as some cameras keep one; the preview's
// FF D8 FF at a unit start.
Bytes JpegWithPreviewInApp2AtAUnitStart()
{
    std::vector<JpegSegment> segments;
    Bytes scan;
    if (!SplitJpeg(FixtureBytes("plain.jpg"), segments, scan))
        return {};
    const Bytes preview = FixtureBytes("photo.jpg");
    const Bytes tag = {'P', 'R', 'E', 'V', 'I', 'E', 'W', 0};
    std::vector<JpegSegment> app2;
    for (size_t at = 0; at < preview.size(); at += 20000) {
        Bytes payload = tag;
        payload.insert(payload.end(), preview.begin() + static_cast<std::ptrdiff_t>(at),
                       preview.begin() + static_cast<std::ptrdiff_t>(std::min(preview.size(), at + 20000)));
        app2.push_back({0xE2, payload});
    }
    if (app2.size() < 2)
        return {};
    segments.insert(segments.begin(), app2.begin(), app2.end());
    return JpegWithUnitAlignedSegments(segments, scan, 2 + 4 + tag.size());
}

struct CardPiece {
    std::function<Bytes()> make;
    bool found;   // whether the sweep must find it, at its unit and exactly its size
    std::function<size_t()> foundBytes = nullptr;   // after make(): the size found, when not the whole
    // after make(): other finds inside the piece, each at a unit start: offset, size
    std::function<std::vector<std::pair<size_t, size_t>>()> innerFinds = nullptr;
};

// photo.jpg as a camera writes a picture in Multi-Picture Format: an APP2 "MPF" index
// after its EXIF, and the other pictures (fixtures named in `followers`) one after another
// right after its end marker. `damage` may change the index (given the file, where its
// TIFF header and its MP entries begin) and the bytes after the first picture.
struct MpfFile {
    Bytes bytes;
    size_t primaryBytes = 0;
    size_t headerAt = 0;    // the MP header: the index's TIFF byte order mark
    size_t entriesAt = 0;   // the MP entries, 16 bytes each
};

// With `firstFollowerAt`, a comment segment before the scan puts the first follower at
// that byte of a unit.
MpfFile JpegWithMpfPictures(const std::vector<const char*>& followers, std::optional<uint32_t> firstFollowerAt = {})
{
    MpfFile file;
    std::vector<JpegSegment> segments;
    Bytes scan;
    if (!SplitJpeg(FixtureBytes("photo.jpg"), segments, scan))
        return {};
    const uint32_t pictures = static_cast<uint32_t>(followers.size() + 1);
    // "MPF\0", a big-endian TIFF header, one directory (version, image count, entries)
    // and 16-byte entries: attributes, size, offset from the TIFF header, links.
    Bytes mpf = {'M', 'P', 'F', 0, 'M', 'M', 0, 42, 0, 0, 0, 8, 0, 3};
    const Bytes tags = {0xB0, 0x00, 0, 7, 0, 0, 0, 4, '0', '1', '0', '0', 0xB0, 0x01, 0, 4, 0, 0, 0, 1, 0, 0, 0, 0,
                        0xB0, 0x02, 0, 7, 0, 0, 0, 0, 0, 0, 0, 50, 0, 0, 0, 0};
    mpf.insert(mpf.end(), tags.begin(), tags.end());
    PutBE32(mpf, 4 + 8 + 2 + 12 + 8, pictures);
    PutBE32(mpf, 4 + 8 + 2 + 24 + 4, 16 * pictures);
    mpf.resize(mpf.size() + 16 * pictures);
    size_t app2At = 2;   // after the start of image and the segments before the APP2
    size_t position = 1;
    while (position < segments.size() && segments[position - 1].marker != 0xE1)
        ++position;
    for (size_t i = 0; i < position; ++i)
        app2At += 4 + segments[i].payload.size();
    segments.insert(segments.begin() + static_cast<std::ptrdiff_t>(position), JpegSegment{0xE2, mpf});
    if (firstFollowerAt) {
        const size_t size = JoinJpeg(segments, scan).size() + 4;
        segments.push_back({0xFE, Bytes((*firstFollowerAt + 2 * S - size % S) % S, 'c')});
    }
    file.bytes = JoinJpeg(segments, scan);
    file.primaryBytes = file.bytes.size();
    file.headerAt = app2At + 4 + 4;
    file.entriesAt = app2At + 4 + 54;
    PutBE32(file.bytes, file.entriesAt, 0x20030000);
    PutBE32(file.bytes, file.entriesAt + 4, static_cast<uint32_t>(file.primaryBytes));
    for (size_t i = 0; i < followers.size(); ++i) {
        const Bytes picture = FixtureBytes(followers[i]);
        const size_t entry = file.entriesAt + 16 * (i + 1);
        PutBE32(file.bytes, entry, 0x00010002);
        PutBE32(file.bytes, entry + 4, static_cast<uint32_t>(picture.size()));
        PutBE32(file.bytes, entry + 8, static_cast<uint32_t>(file.bytes.size() - file.headerAt));
        Append(file.bytes, picture);
    }
    return file;
}

// The index the cases build is one a real reader takes as MPF: exiftool lists every
// picture with the start and size the file gives it. (Checked on Linux: the Windows test
// programs run under Wine, where there is no exiftool.)
#ifndef _WIN32
TEST(MpfFileTest, ExiftoolReadsTheIndex)
{
    const MpfFile file = JpegWithMpfPictures({"plain.jpg", "photo.jpg"});
    ASSERT_FALSE(file.bytes.empty());
    const auto path = std::filesystem::temp_directory_path() /
                      ("snapmend-mpf-" + std::to_string(::getpid()) + ".jpg");
    std::ofstream(path, std::ios::binary).write(reinterpret_cast<const char*>(file.bytes.data()),
                                                static_cast<std::streamsize>(file.bytes.size()));
    std::string listed;
    if (FILE* pipe = ::popen(("exiftool -q -a -s3 -MPF:MPImageStart -MPF:MPImageLength '" + path.string() + "'").c_str(), "r")) {
        char buffer[256];
        while (std::fgets(buffer, sizeof buffer, pipe))
            listed += buffer;
        ::pclose(pipe);
    }
    std::filesystem::remove(path);
    const size_t plain = FixtureBytes("plain.jpg").size();
    const size_t photo = FixtureBytes("photo.jpg").size();
    // Starts are shown from the start of the file.
    EXPECT_EQ(listed, "0\n" + std::to_string(file.primaryBytes) + "\n" + std::to_string(file.primaryBytes + plain) + "\n" +
                          std::to_string(file.primaryBytes) + "\n" + std::to_string(plain) + "\n" +
                          std::to_string(photo) + "\n");
}
#endif

// The preview's start marker split over two units, and a sector of the preview that
// cannot be read: in its first bytes (no find beyond the first picture) or among its
// scan data (passed as zeros, as the end-marker search passes any such sector). The
// first picture ends before the unreadable sector.
struct MpfDeviceCase {
    const char* name;
    uint32_t previewAt;        // the preview's first byte within its unit
    int64_t failingFromPreview;  // the unreadable sector, from the preview's start; -1 none
    bool whole;
};

std::ostream& operator<<(std::ostream& out, const MpfDeviceCase& c)
{
    return out << c.name;
}

class MpfDeviceTest : public ::testing::TestWithParam<MpfDeviceCase> {};

TEST_P(MpfDeviceTest, MeasuresTheFileOrItsFirstPicture)
{
    const MpfDeviceCase& c = GetParam();
    const MpfFile file = JpegWithMpfPictures({"photo.jpg"}, c.previewAt);
    ASSERT_FALSE(file.bytes.empty());
    ASSERT_EQ(file.primaryBytes % S, c.previewAt);
    CDriveImage image;
    const uint32_t unit = image.Place(file.bytes);
    image.AddNoiseUnits(2);
    auto memory = std::make_shared<CMemoryDevice>(image.Data());
    auto failing = std::make_shared<CFailingRangeDevice>(memory);
    if (c.failingFromPreview >= 0)
        failing->FailRange((unit * S + file.primaryBytes + static_cast<uint64_t>(c.failingFromPreview)) / S * S, S);
    CVirtualDriver driver;
    DriveInfo info;
    info.totalSectors = static_cast<uint32_t>(image.Data().size() / S);
    ASSERT_TRUE(driver.AttachPhysicalDrive(std::make_shared<CReadAheadDevice>(failing, 4096, 4), info));
    ASSERT_TRUE(driver.Open(DRIVE_FIXED, "failing", true));
    driver.m_typeSelection.SetAll(true);
    const ProbeResult find = Probe(driver, unit);
    EXPECT_TRUE(find.found);
    EXPECT_EQ(find.size, c.whole ? file.bytes.size() : file.primaryBytes);
}

const MpfDeviceCase kMpfDeviceCases[] = {
    {"PreviewStartSplitAfterItsFF", S - 1, -1, true},
    {"PreviewStartSplitAfterFFD8", S - 2, -1, true},
    {"PreviewStartUnreadable", 0, 0, false},
    {"PreviewScanDataUnreadable", 100, 40 * S, true},
};

INSTANTIATE_TEST_SUITE_P(Cases, MpfDeviceTest, ::testing::ValuesIn(kMpfDeviceCases),
                         [](const auto& info) { return std::string(info.param.name); });

// The first picture's size, for the cases where the find must be that picture alone.
size_t g_mpfPrimaryBytes = 0;

// A card piece: the MPF file with `damage` done to it; the sweep must find it whole, or
// its first picture alone when `primaryOnly`.
CardPiece MpfPiece(std::vector<const char*> followers, bool primaryOnly,
                   std::function<void(MpfFile&)> damage = nullptr)
{
    CardPiece piece{[followers, damage] {
                        MpfFile file = JpegWithMpfPictures(followers);
                        if (damage && !file.bytes.empty())
                            damage(file);
                        g_mpfPrimaryBytes = file.primaryBytes;
                        return file.bytes;
                    },
                    true};
    if (primaryOnly)
        piece.foundBytes = [] { return g_mpfPrimaryBytes; };
    return piece;
}

// The index of an MPF file whose preview's place, from the first unit boundary after the
// preview's segments, holds picture.png instead: the file was fragmented there.
size_t g_pngInMpfAt = 0;

void PreviewOverwrittenByAPng(MpfFile& file)
{
    g_pngInMpfAt = (file.primaryBytes + 1024 + S - 1) / S * S;
    file.bytes.resize(g_pngInMpfAt);
    Append(file.bytes, FixtureBytes("picture.png"));
}

// An MPF index whose last picture lies `beyond` bytes further on than it does.
std::function<void(MpfFile&)> LastPictureMoved(int64_t beyond)
{
    return [beyond](MpfFile& file) {
        const uint32_t pictures = ReadBE32(file.bytes.data() + file.headerAt + 8 + 2 + 12 + 8);
        const size_t field = file.entriesAt + 16 * (pictures - 1) + 8;
        PutBE32(file.bytes, field, static_cast<uint32_t>(ReadBE32(file.bytes.data() + field) + beyond));
    };
}

// Sets a 32-bit field of the index, counted from the MP header.
std::function<void(MpfFile&)> IndexField(size_t at, uint32_t value)
{
    return [at, value](MpfFile& file) { PutBE32(file.bytes, file.headerAt + at, value); };
}

Bytes TargaCutShort()
{
    Bytes tga = FixtureBytes("bare.tga");
    tga.resize(tga.size() / 3);
    return tga;
}

// plain.jpg with a comment segment that puts the FF of its end marker on the last byte of
// a unit and the D9 on the first byte of the next.
Bytes JpegWithSplitEndMarker()
{
    std::vector<JpegSegment> segments;
    Bytes scan;
    if (!SplitJpeg(FixtureBytes("plain.jpg"), segments, scan))
        return {};
    const size_t size = JoinJpeg(segments, scan).size();
    segments.insert(segments.begin(), JpegSegment{0xFE, Bytes((1 + 2 * S - (size + 4) % S) % S, 'c')});
    return JoinJpeg(segments, scan);
}

struct CardCase {
    const char* name;
    std::vector<CardPiece> pieces;   // laid out in this order, a unit of noise after each
};

std::ostream& operator<<(std::ostream& out, const CardCase& c)
{
    return out << c.name;
}

class CardLayoutTest : public ::testing::TestWithParam<CardCase> {};

TEST_P(CardLayoutTest, SweepFindsEveryWholePictureAndNothingElse)
{
    CDriveImage image;
    std::vector<std::pair<uint32_t, uint32_t>> expected;   // unit, size
    for (const CardPiece& piece : GetParam().pieces) {
        const Bytes bytes = piece.make();
        ASSERT_FALSE(bytes.empty());
        const uint32_t unit = image.Place(bytes);
        if (piece.found)
            expected.emplace_back(unit, static_cast<uint32_t>(piece.foundBytes ? piece.foundBytes() : bytes.size()));
        if (piece.innerFinds)
            for (const auto& [offset, size] : piece.innerFinds())
                expected.emplace_back(unit + static_cast<uint32_t>(offset / S), static_cast<uint32_t>(size));
        image.AddNoiseUnits(1, unit);
    }
    auto driver = OpenDriveImageAllTypes(image.Data(), ImageReading::ReadAhead);
    uint32_t count = 0;
    ASSERT_TRUE(driver->SweepUnits(nullptr, count));
    std::vector<std::pair<uint32_t, uint32_t>> finds;
    for (size_t i = 0; i < driver->m_pLostFiles->ChildCount(); ++i) {
        const auto* file = static_cast<const CVirtualFile*>(driver->m_pLostFiles->Child(i));
        finds.emplace_back(static_cast<uint32_t>(file->GetFirstUnit()), static_cast<uint32_t>(file->m_nSize));
    }
    EXPECT_EQ(finds, expected);
}

const CardPiece kPng = {[] { return FixtureBytes("picture.png"); }, true};
const CardPiece kJpeg = {[] { return FixtureBytes("plain.jpg"); }, true};
const CardPiece kFragmentedJpeg = {JpegCutShort, false};

CardPiece SplitEndPng(uint32_t bytesInLastUnit)
{
    return {[bytesInLastUnit] { return PngWithSplitEndChunk(bytesInLastUnit); }, true};
}

const CardCase kCards[] = {
    {"PngEndChunkSplitAfterElevenBytes", {SplitEndPng(1), kPng}},
    {"PngEndChunkSplitInTheMiddle", {SplitEndPng(6), kPng}},
    {"PngEndChunkSplitAfterOneByte", {SplitEndPng(11), kPng}},
    {"JpegEndMarkerSplit", {{JpegWithSplitEndMarker, true}, kJpeg}},
    {"FragmentedJpegBeforeAnotherJpeg", {kFragmentedJpeg, kJpeg}},
    // A file of any type on the way ends the search: the JPEG's end marker further on
    // would make a find that hides the file.
    {"FragmentedJpegBeforeABitmapAndAJpeg", {kFragmentedJpeg, {[] { return BitmapHeader(3000, 1, 24, 0); }, true}, kJpeg}},
    {"FragmentedJpegBeforeAPngAndItsRest", {kFragmentedJpeg, kPng, {JpegRest, false}, kJpeg}},
    // Pictures inside a JPEG's segments lie before its scan: found whole, never cut short.
    {"JpegWithItsExifThumbnailAtAUnitStart", {{JpegWithThumbnailAtAUnitStart, true}, kJpeg, kPng}},
    {"JpegWithAPreviewInApp2AtAUnitStart", {{JpegWithPreviewInApp2AtAUnitStart, true}, kPng, kJpeg}},
    // Multi-Picture Format: the pictures after the first one's end marker belong to the
    // file, found whole, byte for byte.
    {"JpegWithAnMpfPreviewAfterItsEnd", {MpfPiece({"plain.jpg"}, false), kJpeg}},
    {"MpfWithThreePictures", {MpfPiece({"plain.jpg", "photo.jpg"}, false), kPng, kJpeg}},
    // An index that does not match the bytes: the find is the first picture, as for any
    // JPEG, and the next file is found on its own.
    {"MpfPreviewPastTheCardsEnd", {MpfPiece({"plain.jpg"}, true, LastPictureMoved(64 << 20)), kJpeg}},
    {"MpfPreviewOffsetAtNoJpeg", {MpfPiece({"plain.jpg", "photo.jpg"}, true, LastPictureMoved(16)), kJpeg}},
    {"MpfPreviewOverwrittenByAnotherFile",
     {[] {
          CardPiece piece = MpfPiece({"plain.jpg"}, true, PreviewOverwrittenByAPng);
          piece.innerFinds = [] {
              return std::vector<std::pair<size_t, size_t>>{{g_pngInMpfAt, FixtureBytes("picture.png").size()}};
          };
          return piece;
      }(),
      kJpeg}},
    // MP entries: tag B002 with a count of 16 x 0x0FFFFFFF pictures; a directory of 65535
    // entries; an index whose pictures overlap.
    {"MpfWithAHugePictureCount", {MpfPiece({"plain.jpg"}, true, IndexField(8 + 2 + 24 + 4, 0xFFFFFFF0)), kJpeg}},
    {"MpfWithAHugeDirectory", {MpfPiece({"plain.jpg"}, true, IndexField(8, 0xFFFF0000)), kJpeg}},
    {"MpfWithOverlappingPictures", {MpfPiece({"plain.jpg", "photo.jpg"}, true, LastPictureMoved(-200)), kJpeg}},
    {"WholeJpegsOneAfterAnother", {kJpeg, kJpeg, kJpeg}},
    // Sized from its header, the first third of a Targa file would take in the JPEG.
    {"FragmentedTargaBeforeAJpegAndAPng", {{TargaCutShort, false}, kJpeg, kPng}},
    {"WholeTargaBeforeAJpeg", {{[] { return FixtureBytes("bare-rle.tga"); }, true}, kJpeg}},
};

INSTANTIATE_TEST_SUITE_P(Cards, CardLayoutTest, ::testing::ValuesIn(kCards),
                         [](const auto& info) { return std::string(info.param.name); });

} // namespace

// ---- The size limit ----------------------------------------------------------------

// A drive of `size` bytes of zeros, except for the bytes written into it; it counts the
// bytes read, to show how far a search went.
class CSparseDevice : public CDevice {
public:
    explicit CSparseDevice(uint64_t size) : m_nSize(size) {}

    void Write(uint64_t offset, const Bytes& bytes) { m_writes.emplace_back(offset, bytes); }

    bool ReadAt(uint64_t offset, void* buffer, size_t bytes) override
    {
        if (offset > m_nSize || bytes > m_nSize - offset)
            return false;
        m_nBytesRead += bytes;
        auto* out = static_cast<uint8_t*>(buffer);
        std::memset(out, 0, bytes);
        for (const auto& [at, content] : m_writes) {
            for (size_t i = 0; i < content.size(); ++i)
                if (at + i >= offset && at + i < offset + bytes)
                    out[at + i - offset] = content[i];
        }
        return true;
    }
    uint64_t Size() const override { return m_nSize; }
    uint32_t SectorSize() const override { return 512; }
    const std::string& Path() const override { return m_strPath; }

    uint64_t m_nBytesRead = 0;

private:
    uint64_t m_nSize;
    std::vector<std::pair<uint64_t, Bytes>> m_writes;
    std::string m_strPath;
};

TEST(SizeLimitTest, SearchForAnEndMarkerStopsAtTheLargestFind)
{
    // A JPEG header whose end marker lies 600 MB further on, behind nothing but zeros.
    constexpr uint64_t kDriveBytes = 700ull << 20;
    auto device = std::make_shared<CSparseDevice>(kDriveBytes);
    device->Write(2 * S, {0xFF, 0xD8, 0xFF, 0xDA, 0x00, 0x08});
    device->Write(600ull << 20, {0xFF, 0xD9});
    CVirtualDriver driver;
    DriveInfo info;
    info.totalSectors = static_cast<uint32_t>(kDriveBytes / S);
    ASSERT_TRUE(driver.AttachPhysicalDrive(device, info));
    ASSERT_TRUE(driver.Open(DRIVE_FIXED, "sparse", true));

    const ProbeResult find = Probe(driver, 2);
    EXPECT_FALSE(find.found);
    // The search went as far as a find may reach and gave up there, not at the marker.
    EXPECT_GE(device->m_nBytesRead, MAX_FIND_SIZE - 4 * S);
    EXPECT_LE(device->m_nBytesRead, MAX_FIND_SIZE + 4 * S);
}
