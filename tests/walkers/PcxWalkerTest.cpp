// PCX: recognition by header and the run-length walk, on ImageMagick's files and on
// files encoded here at the depths ImageMagick does not write.
#include <gtest/gtest.h>

#include "WalkerTestSupport.h"
#include "carving/Signature.h"
#include "carving/Walkers.h"

namespace {

// ---- Real files ---------------------------------------------------------------------

class PcxFixture : public testing::TestWithParam<const char*> {};

TEST_P(PcxFixture, MeasuredAtItsFileSize)
{
    const Bytes file = MediaFixture(GetParam());
    const ProbeResult r = ProbeAlone(file, {ROW_PCX});
    ASSERT_TRUE(r.found);
    EXPECT_EQ(r.size, file.size());
    EXPECT_EQ(r.type, "PCX");
}

// With all other rows on, this shows that no other type claims a PCX file.
TEST_P(PcxFixture, OnlyThePcxRowFindsIt)
{
    CDriveImage image;
    const uint32_t unit = image.Place(MediaFixture(GetParam()));
    image.AddNoise(4);
    auto driver = OpenDriveImageAllTypes(image.Data());
    driver->m_typeSelection.SetRow(ROW_PCX, false);
    EXPECT_FALSE(Probe(*driver, unit).found);
}

// The test name is the part before the dot, which is unique as long as no two files differ in
// their extension alone.
INSTANTIATE_TEST_SUITE_P(ImageMagick, PcxFixture,
                         testing::Values("truecolor.pcx", "palette256.pcx", "palette16.pcx", "wide.pcx"),
                         [](const testing::TestParamInfo<const char*>& info) {
                             std::string name = info.param;
                             return name.substr(0, name.find('.'));
                         });

// ---- Files encoded here -------------------------------------------------------------

struct PcxShape {
    // The tables below fill this struct by position, so the order of the fields matters. The
    // defaults describe a monochrome picture of 50 x 20, the base that the header cases alter.
    uint8_t version = 5;
    uint8_t bitsPerPixel = 1;
    uint8_t planes = 1;
    uint16_t width = 50;
    uint16_t height = 20;
    uint16_t paletteInfo = 1;
};

Bytes PcxHeader(const PcxShape& shape)
{
    Bytes header(128, 0);
    header[0] = 0x0A;
    header[1] = shape.version;
    header[2] = 1;
    header[3] = shape.bitsPerPixel;
    PutLE16(header, 4, 3);   // a window that does not start at 0
    PutLE16(header, 6, 7);
    // The window's bounds are inclusive: a width of 50 starting at 3 ends at 52.
    PutLE16(header, 8, static_cast<uint16_t>(3 + shape.width - 1));
    PutLE16(header, 10, static_cast<uint16_t>(7 + shape.height - 1));
    PutLE16(header, 12, 72);
    PutLE16(header, 14, 72);
    header[65] = shape.planes;
    // Bytes per line of one plane, rounded up to an even number: 50 pixels of 1 bit need 7 bytes
    // and get 8.
    const uint16_t bytesPerLine = static_cast<uint16_t>(((shape.width * shape.bitsPerPixel + 15) / 16) * 2);
    PutLE16(header, 66, bytesPerLine);
    PutLE16(header, 68, shape.paletteInfo);
    return header;
}

// Encodes every scan line of every plane with runs where bytes repeat, as paint
// programs do; the picture is stripes, so both runs and single bytes occur.
Bytes EncodePcx(const PcxShape& shape)
{
    Bytes file = PcxHeader(shape);
    // Read back from the header, low byte first, so that the encoded data always matches the line
    // length the walker will read.
    const uint16_t bytesPerLine = static_cast<uint16_t>(file[66] | file[67] << 8);
    for (uint32_t y = 0; y < shape.height; ++y) {
        // The planes of a scan line follow one another before the next line begins, and each is
        // encoded by itself, so no run crosses from one to the next.
        for (uint32_t p = 0; p < shape.planes; ++p) {
            Bytes line(bytesPerLine);
            for (uint32_t x = 0; x < bytesPerLine; ++x)
                line[x] = static_cast<uint8_t>((x / 7 + y + p) % 3 == 0 ? 0xFF : (x * 37 + y) & 0xFF);
            for (uint32_t x = 0; x < bytesPerLine;) {
                uint32_t run = 1;
                // A run's count has six bits, hence at most 63. Longer repeats are split.
                while (x + run < bytesPerLine && line[x + run] == line[x] && run < 63)
                    ++run;
                // A byte with both top bits set would be read as a count, so it is written as a
                // run even when it stands alone: a single 0xFF becomes C1 FF, and seven of them C7
                // FF.
                if (run > 1 || (line[x] & 0xC0) == 0xC0) {
                    file.push_back(static_cast<uint8_t>(0xC0 | run));
                    file.push_back(line[x]);
                } else {
                    file.push_back(line[x]);
                }
                x += run;
            }
        }
    }
    return file;
}

class EncodedPcx : public testing::TestWithParam<PcxShape> {};

// The encoder appends nothing after the last line, so the walk has to stop exactly when the
// decoded bytes are complete.
TEST_P(EncodedPcx, MeasuredAtItsFileSize)
{
    const Bytes file = EncodePcx(GetParam());
    const ProbeResult r = ProbeAlone(file, {ROW_PCX});
    ASSERT_TRUE(r.found);
    EXPECT_EQ(r.size, file.size());
}

// The shapes vary depth, planes and odd widths: 333 pixels in four planes take 42 bytes per plane
// and line. The last one has 256 colours without a palette and must still be measured, at the end
// of its picture.
INSTANTIATE_TEST_SUITE_P(Depths, EncodedPcx,
                         testing::Values(PcxShape{5, 1, 1, 50, 20, 1},      // monochrome
                                         PcxShape{5, 1, 4, 333, 40, 1},     // 16 colours in planes
                                         PcxShape{5, 2, 1, 101, 33, 1},     // CGA 4 colours
                                         PcxShape{5, 4, 1, 640, 15, 2},     // grey, 4 bits
                                         PcxShape{3, 1, 1, 720, 348, 0},    // old file, no palette info
                                         PcxShape{0, 1, 3, 17, 5, 0},
                                         PcxShape{5, 8, 3, 300, 200, 1},
                                         PcxShape{5, 8, 1, 64, 64, 1}));    // 256 colours, palette absent

TEST(PcxWalker, PaletteAfterThePictureIsPartOfTheFile)
{
    const PcxShape shape{5, 8, 1, 64, 64, 1};
    Bytes file = EncodePcx(shape);
    file.push_back(0x0C);
    // The marker 0x0C and 256 entries of three bytes add 769 bytes to the picture.
    file.resize(file.size() + 768, 0x11);
    ProbeResult r = ProbeAlone(file, {ROW_PCX});
    ASSERT_TRUE(r.found);
    EXPECT_EQ(r.size, file.size());
    // Only 256-colour pictures carry it: a 0x0C after a 4-bit picture is other data.
    Bytes four = EncodePcx(PcxShape{5, 4, 1, 64, 64, 1});
    // Kept before the same 769 bytes are appended, since the result must leave them out.
    const size_t fourBytes = four.size();
    four.push_back(0x0C);
    four.resize(four.size() + 768, 0x11);
    r = ProbeAlone(four, {ROW_PCX});
    ASSERT_TRUE(r.found);
    EXPECT_EQ(r.size, fourBytes);
}

struct HeaderCase {
    const char* name;
    size_t offset;
    uint8_t value;
    // The two flags separate the stages: a header can pass the signature test and still be refused
    // by the walker, which checks more fields.
    bool signature;   // still FT_PCX after the change
    bool found;       // and still measured
};

class PcxHeaderField : public testing::TestWithParam<HeaderCase> {};

TEST_P(PcxHeaderField, DecidesRecognitionAndMeasuring)
{
    const HeaderCase& c = GetParam();
    Bytes file = EncodePcx(PcxShape{});
    file[c.offset] = c.value;
    // The signature test sees the header alone; the probe below also walks the picture.
    EXPECT_EQ(IdentifySignature(file.data()) == FT_PCX, c.signature);
    EXPECT_EQ(ProbeAlone(file, {ROW_PCX}).found, c.found);
}

// The base window runs from 3,7 to 52,26, so an xMax of 1 or a yMax of 0 lies before its start.
// 0x50 in the high byte of xMax makes it 0x5034, a width of 20530. A line of 2 bytes cannot hold
// 50 pixels, which need 7.
INSTANTIATE_TEST_SUITE_P(
    Table, PcxHeaderField,
    testing::Values(HeaderCase{"Unchanged", 0, 0x0A, true, true},
                    HeaderCase{"Manufacturer", 0, 0x0B, false, false},
                    HeaderCase{"Version1", 1, 1, false, false}, HeaderCase{"Version6", 1, 6, false, false},
                    HeaderCase{"Version2", 1, 2, true, true}, HeaderCase{"Version4", 1, 4, true, true},
                    HeaderCase{"Unencoded", 2, 0, false, false},
                    HeaderCase{"Depth3", 3, 3, false, false}, HeaderCase{"Depth16", 3, 16, false, false},
                    HeaderCase{"XMaxBelowXMin", 8, 1, false, false},
                    HeaderCase{"YMaxBelowYMin", 10, 0, false, false},
                    HeaderCase{"WindowTooWide", 9, 0x50, false, false},
                    HeaderCase{"ReservedByte", 64, 1, true, false},
                    HeaderCase{"NoPlanes", 65, 0, true, false}, HeaderCase{"FivePlanes", 65, 5, true, false},
                    HeaderCase{"LineTooShort", 66, 2, true, false},
                    HeaderCase{"PaletteInfo3", 68, 3, true, false}),
    [](const testing::TestParamInfo<HeaderCase>& info) { return info.param.name; });

TEST(PcxSignature, EarlierTestsKeepTheirUnits)
{
    // A PCX-shaped header whose bytes 4-7 spell "ftyp" stays ISO media.
    Bytes header = PcxHeader(PcxShape{});
    // The text covers bytes 4 to 11, where the window stands; the first four bytes keep their PCX
    // values.
    PutText(header, 4, "ftypisom");
    EXPECT_EQ(IdentifySignature(header.data()), FT_MP4);
}

TEST(PcxWalker, RunLongerThanWhatIsLeftIsNotFound)
{
    // A 1 x 1 picture of one byte per line: a run of two overshoots it.
    PcxShape shape{5, 8, 1, 1, 1, 1};
    Bytes file = PcxHeader(shape);
    // PcxHeader rounds the line up to 2 bytes, which a run of two would fill exactly. Set to 1,
    // the run is one byte too long.
    PutLE16(file, 66, 1);
    file.push_back(0xC2);
    file.push_back(0x00);
    EXPECT_FALSE(ProbeAlone(file, {ROW_PCX}).found);
    // A run of one fills the picture, and the file ends after it: 128 + 2 = 130.
    file[128] = 0xC1;
    const ProbeResult r = ProbeAlone(file, {ROW_PCX});
    ASSERT_TRUE(r.found);
    EXPECT_EQ(r.size, 130u);
}

TEST(PcxWalker, PictureIntoTheEndOfTheVolumeIsNotFound)
{
    const Bytes file = EncodePcx(PcxShape{5, 8, 3, 300, 200, 1});
    CDriveImage image;
    // The picture decodes to 3 * 300 * 200 = 180000 bytes. The 1920 bytes left after the header
    // hold at most 960 runs of 63, or 60480, so the volume ends before the picture can.
    const uint32_t unit = image.Place(Bytes(file.begin(), file.begin() + 4 * 512));
    auto driver = OpenDriveImage(image.Data(), {ROW_PCX});
    EXPECT_FALSE(Probe(*driver, unit).found);
}

}  // namespace
