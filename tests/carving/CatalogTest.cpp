// The type catalog, the selection's family rules, and the dispatcher's use of them.
#include <gtest/gtest.h>

#include <cctype>
#include <set>
#include <string>
#include <vector>

#include "CarvingTestSupport.h"
#include "engine/FileTypes.h"

namespace {

// The selection tests go through this whole list, so they also catch a code that is enabled by
// mistake. A new code goes unchecked until it is added here.
const FileTypeCode kAllCodes[] = {FT_BMP, FT_GIF, FT_JPG, FT_PCX, FT_PNG, FT_PSD, FT_TGA, FT_TIFF, FT_RAF,
                                  FT_AVI, FT_CDR, FT_MID, FT_MOV, FT_MP3, FT_WAV, FT_3GP, FT_3G2, FT_M4V,
                                  FT_MP4, FT_NONE};

struct SelectionCase {
    const char* name;
    std::vector<int> rows;                 // the rows checked
    std::set<FileTypeCode> enabledCodes;   // exactly the codes that may then be carved
};

// Makes a failing case print its name instead of its raw bytes.
std::ostream& operator<<(std::ostream& out, const SelectionCase& c)
{
    return out << c.name;
}

class TypeSelectionTest : public ::testing::TestWithParam<SelectionCase> {};

TEST_P(TypeSelectionTest, EnablesExactlyTheCodesOfTheCheckedRows)
{
    CTypeSelection selection;
    // A new selection already has the JPEG row checked, so it is cleared first; otherwise `FT_JPG`
    // would turn up in every case.
    selection.SetAll(false);
    for (int row : GetParam().rows)
        selection.SetRow(row, true);
    for (FileTypeCode code : kAllCodes)
        EXPECT_EQ(selection.IsEnabled(code), GetParam().enabledCodes.count(code) == 1) << "code " << code;
}

// Rows and codes are not one to one. The TIF, NEF, CR2, PEF and ORF rows all lead to `FT_TIFF`.
// The MOV, 3GP, 3G2 and M4V rows each enable their own code and `FT_MP4` too, but the MP4 row
// doesn't enable theirs in return.
const SelectionCase kSelections[] = {
    {"Nothing", {}, {}},
    {"JpegAlone", {ROW_JPG}, {FT_JPG}},
    {"PcxRowEnablesPcxCode", {ROW_PCX}, {FT_PCX}},
    {"TifEnablesTiffFamily", {ROW_TIF}, {FT_TIFF}},
    {"NefAloneEnablesTiffFamily", {ROW_NEF}, {FT_TIFF}},
    {"Cr2", {ROW_CR2}, {FT_TIFF}},
    {"Pef", {ROW_PEF}, {FT_TIFF}},
    {"Orf", {ROW_ORF}, {FT_TIFF}},
    {"RafIsNotTiff", {ROW_RAF}, {FT_RAF}},
    {"MovAlsoEnablesOtherBrands", {ROW_MOV}, {FT_MOV, FT_MP4}},
    {"ThreeGpAlsoEnablesOtherBrands", {ROW_3GP}, {FT_3GP, FT_MP4}},
    {"ThreeG2", {ROW_3G2}, {FT_3G2, FT_MP4}},
    {"M4v", {ROW_M4V}, {FT_M4V, FT_MP4}},
    {"Mp4AloneNotTheSingleBrands", {ROW_MP4}, {FT_MP4}},
    {"Riff", {ROW_AVI, ROW_WAV}, {FT_AVI, FT_WAV}},
    {"Audio", {ROW_MID, ROW_MP3}, {FT_MID, FT_MP3}},
    {"Pictures", {ROW_BMP, ROW_GIF, ROW_PNG, ROW_PSD, ROW_TGA}, {FT_BMP, FT_GIF, FT_PNG, FT_PSD, FT_TGA}},
};

// The case name becomes part of the test name, so it must be unique and made of letters and digits
// only.
INSTANTIATE_TEST_SUITE_P(Rows, TypeSelectionTest, ::testing::ValuesIn(kSelections),
                         [](const auto& info) { return std::string(info.param.name); });

TEST(TypeSelectionTest, EverythingCheckedStillNeverCarvesCdrOrUnknown)
{
    CTypeSelection selection;
    selection.SetAll(true);
    EXPECT_FALSE(selection.IsEnabled(FT_CDR));
    EXPECT_FALSE(selection.IsEnabled(FT_NONE));
    EXPECT_FALSE(selection.IsEnabled(8));
}

TEST(TypeSelectionTest, NewSelectionCarvesJpegAlone)
{
    CTypeSelection selection;
    for (int row = 0; row < TYPE_ROW_COUNT; ++row)
        EXPECT_EQ(selection.Row(row), row == ROW_JPG) << row;
}

TEST(CatalogTest, ExtensionTextsAreUpperCaseWithoutDot)
{
    const std::pair<FileTypeCode, const char*> texts[] = {
        {FT_BMP, "BMP"}, {FT_GIF, "GIF"}, {FT_JPG, "JPG"}, {FT_PCX, "PCX"}, {FT_PNG, "PNG"},
        {FT_PSD, "PSD"}, {FT_TGA, "TGA"}, {FT_TIFF, "TIF"}, {FT_RAF, "RAF"}, {FT_AVI, "AVI"},
        {FT_MID, "MID"}, {FT_MOV, "MOV"}, {FT_MP3, "MP3"}, {FT_WAV, "WAV"}, {FT_3GP, "3GP"},
        {FT_3G2, "3G2"}, {FT_M4V, "M4V"}, {FT_MP4, "MP4"}, {FT_CDR, ""}, {FT_NONE, ""}, {44, ""},
    };
    for (const auto& [code, text] : texts)
        EXPECT_EQ(ExtensionText(code), text) << code;
}

// Every kind of find is offered by the row of its extension and found again by its text.
TEST(CatalogTest, EveryKindHasItsRowAndItsText)
{
    for (const FileTypeInfo& type : FileTypeTable()) {
        // Compares addresses: the lookup must return the table's own entry, not an equal one from
        // elsewhere.
        EXPECT_EQ(FindFileType(type.code), &type);
        // This kind has no row to offer it. The `continue` also keeps -1 from being used as an
        // index below.
        if (type.code == FT_CDR) {
            EXPECT_EQ(type.row, -1);
            continue;
        }
        // An `ASSERT`, since a negative row would index outside the rows on the next line.
        ASSERT_GE(type.row, 0) << type.extension;
        std::string rowText = TypeRows()[type.row].extension;
        // Rows hold their extension in lower case and the types in upper case, so one side is
        // converted before comparing. The text lookup itself does not convert: "jpg" gives
        // `FT_NONE` further down.
        for (char& c : rowText)
            c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
        EXPECT_EQ(rowText, type.extension);
        EXPECT_EQ(FileTypeForExtension(type.extension), type.code);
    }
    EXPECT_EQ(FileTypeForExtension("jpg"), FT_NONE);
    EXPECT_EQ(FileTypeForExtension(""), FT_NONE);
}

TEST(CatalogTest, RowsAreInListOrderAndInsideTheirGroups)
{
    const auto& rows = TypeRows();
    const auto& groups = TypeGroups();
    for (int i = 0; i < TYPE_ROW_COUNT; ++i) {
        EXPECT_EQ(rows[i].index, i);
        // Group numbers start at 1 and array positions at 0, so group 2 is `groups[1]`.
        const TypeGroup& group = groups[rows[i].group - 1];
        EXPECT_EQ(group.id, rows[i].group);
        EXPECT_GE(i, group.firstRow);
        EXPECT_LE(i, group.lastRow);
    }
    EXPECT_STREQ(rows[ROW_JPG].description, "JPG/JPEG (.jpg .jpeg)");
    EXPECT_STREQ(rows[ROW_M4V].extension, "m4v");
    EXPECT_STREQ(groups[1].langKey, "IDS_PAGE1_2_RAW_PIC");
    EXPECT_STREQ(groups[2].defaultTitle, "Multimedia");
}

// A bitmap that the BMP walker accepts, of `size` bytes.
Bytes SmallBitmap(uint32_t size)
{
    // `size` must be at least 54, as the header fields below are written without a check.
    Bytes bmp(size, 0x40);
    // The size field is little-endian: 1000 is 0x3E8 and is stored as E8 03 00 00.
    const uint8_t header[] = {'B', 'M', static_cast<uint8_t>(size), static_cast<uint8_t>(size >> 8),
                              static_cast<uint8_t>(size >> 16), static_cast<uint8_t>(size >> 24)};
    std::copy(std::begin(header), std::end(header), bmp.begin());
    // Clears the rest of the 54 header bytes, which would otherwise keep the filler 0x40 and give
    // nonsense dimensions and offsets.
    std::fill(bmp.begin() + 6, bmp.begin() + 54, 0);
    bmp[26] = 1;    // planes
    bmp[28] = 24;   // bits per pixel
    return bmp;
}

TEST(DispatcherTest, ATypeThatIsNotSelectedIsNeverMeasured)
{
    CDriveImage image;
    const uint32_t unit = image.Place(SmallBitmap(1000));
    auto driver = OpenDriveImage(image.Data(), {ROW_JPG}, ImageReading::ReadAhead);   // JPEG alone
    // Starts with a wrong type on purpose: a failed call must reset it to `FT_NONE` and not leave
    // an old result for the caller.
    FileTypeCode type = FT_JPG;   // stale
    uint32_t size = 77;
    EXPECT_FALSE(RecogniserOf(*driver).RecogniseAtUnit(unit, type, size));
    EXPECT_EQ(type, FT_NONE);

    // The selection is changed on the open driver, and the same unit is found on the next call. So
    // the earlier refusal came from the selection and not from the bitmap.
    driver->m_typeSelection.SetRow(ROW_BMP, true);
    ASSERT_TRUE(RecogniserOf(*driver).RecogniseAtUnit(unit, type, size));
    EXPECT_EQ(ExtensionText(type), "BMP");
    EXPECT_EQ(size, 1000u);
}

TEST(DispatcherTest, RiffCdrIsNeverFound)
{
    CDriveImage image;
    const uint32_t unit = image.Place(Bytes{'R', 'I', 'F', 'F', 0x10, 0, 0, 0, 'C', 'D', 'R', '9'});
    auto driver = OpenDriveImageAllTypes(image.Data(), ImageReading::ReadAhead);
    FileTypeCode type = FT_NONE;
    uint32_t size = 0;
    EXPECT_FALSE(RecogniserOf(*driver).RecogniseAtUnit(unit, type, size));
    // Asks for the measurement directly as well, with the unit's bytes in hand, so the refusal
    // does not rest on `RecogniseAtUnit` alone.
    EXPECT_FALSE(RecogniserOf(*driver).MeasureFile(unit, image.Data().data() + unit * 512, type, size));
    EXPECT_EQ(type, FT_NONE);
}

TEST(DispatcherTest, SizesOutsideTheLimitsAreNotFound)
{
    // The accepted sizes run from 1 to 0x1FFFFFFF, one byte below 512 MiB; the cases sit on both
    // sides of each limit.
    struct {
        uint32_t sizeField;
        bool found;
    } const cases[] = {{0, false}, {1, true}, {0x1FFFFFFF, true}, {0x20000000, false}, {0xFFFFFFFF, false}};
    for (const auto& c : cases) {
        Bytes bmp = SmallBitmap(600);
        // Overwrites the size field at bytes 2 to 5, low byte first, so 0x1FFFFFFF becomes FF FF
        // FF 1F. The bitmap in the image keeps its 600 bytes, so the reported size comes from the
        // header alone.
        for (int i = 0; i < 4; ++i)
            bmp[2 + i] = static_cast<uint8_t>(c.sizeField >> (8 * i));
        CDriveImage image;
        const uint32_t unit = image.Place(bmp);
        auto driver = OpenDriveImageAllTypes(image.Data(), ImageReading::ReadAhead);
        FileTypeCode type = FT_NONE;
        uint32_t size = 0;
        EXPECT_EQ(RecogniserOf(*driver).RecogniseAtUnit(unit, type, size), c.found) << c.sizeField;
        if (c.found) {
            EXPECT_EQ(size, c.sizeField);
        }
    }
}

TEST(DispatcherTest, AnUnreadableStartUnitIsNotFound)
{
    CDriveImage image;
    image.Place(SmallBitmap(600));
    auto driver = OpenDriveImageAllTypes(image.Data(), ImageReading::ReadAhead);
    FileTypeCode type = FT_NONE;
    uint32_t size = 0;
    // The unit lies past the end of the image, so its read can't succeed; the answer must be a
    // plain "not found".
    EXPECT_FALSE(RecogniserOf(*driver).RecogniseAtUnit(image.UnitCount() + 5, type, size));
}

} // namespace
