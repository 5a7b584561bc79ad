// The picture length walkers, on real files made by ImageMagick and on small crafted
// files for the corner cases. Every file is laid into a memory image at a unit boundary
// and probed the way the sweep probes a unit.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <functional>
#include <string>
#include <tuple>

#include "CarvingTestSupport.h"
#include "carving/Walkers.h"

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

struct CardPiece {
    std::function<Bytes()> make;
    bool found;   // whether the sweep must find it, at its unit and exactly its size
};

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
            expected.emplace_back(unit, static_cast<uint32_t>(bytes.size()));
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
    // A file of another type on the way does not end the search; the next JPEG does.
    {"FragmentedJpegBeforeABitmapAndAJpeg", {kFragmentedJpeg, {[] { return BitmapHeader(3000, 1, 24, 0); }, true}, kJpeg}},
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
