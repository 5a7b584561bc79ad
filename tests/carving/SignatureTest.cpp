// The signature test on the first 12 bytes of a unit.
#include <gtest/gtest.h>

#include <cstring>
#include <string>

#include "carving/Signature.h"

using namespace std::string_literals;

namespace {

// Checks IdentifySignature against a table of unit beginnings, each paired with the type code it
// must give. Every row becomes its own test: its bytes are laid over a zeroed 512-byte unit and
// the result is compared with the expected code. Rows that expect FT_NONE are mostly near misses,
// a byte or so away from a recognised form, so they pin how strict the checks are.
struct SignatureCase {
    // Becomes the last part of the test's name, so it must be unique in the table and hold only
    // letters, digits and underscores.
    const char* name;
    std::string bytes;   // the unit's first bytes; the rest of the unit is zero
    FileTypeCode expected;
};

// GoogleTest finds this by argument-dependent lookup and prints the row's name on a failure;
// without it the struct would be dumped as raw bytes.
std::ostream& operator<<(std::ostream& out, const SignatureCase& c)
{
    return out << c.name;
}

// Takes ints because values such as 0xFF would be a narrowing error in a braced list of signed
// chars.
std::string B(std::initializer_list<int> bytes)
{
    std::string s;
    for (int b : bytes)
        s.push_back(static_cast<char>(b));
    return s;
}

class IdentifySignatureTest : public ::testing::TestWithParam<SignatureCase> {};

TEST_P(IdentifySignatureTest, GivesTheTypeOfTheFirstBytes)
{
    uint8_t unit[512] = {};
    const SignatureCase& c = GetParam();
    // The copy has no bounds check, so a row may hold at most 512 bytes.
    std::memcpy(unit, c.bytes.data(), c.bytes.size());
    EXPECT_EQ(IdentifySignature(unit), c.expected);
}

// The s suffix keeps embedded zero bytes, which a plain C string would end at. "\x18" stands apart
// from "ftyp" because f is a hex digit and would be drawn into the escape. In the TGA rows bytes 5
// and 6 are the map length, low byte first: 0, 1 means 256 entries, and byte 7 is the bits per
// entry. RiffWithFtypBrandLater shows that "ftyp" at offset 4 decides even after "RIFF".
const SignatureCase kCases[] = {
    {"TgaTrueColour", B({0, 0, 2, 0}), FT_TGA},
    {"TgaRunLength", B({0, 0, 10, 0}), FT_TGA},
    {"TgaColourMappedWithEmptyMap", B({0, 1, 1, 0}), FT_NONE},
    {"TgaWithImageId", B({18, 0, 2, 0, 0, 0, 0, 0, 0, 0, 0, 0}), FT_TGA},
    {"TgaColourMapped", B({0, 1, 1, 0, 0, 64, 0, 24}), FT_TGA},
    {"TgaRunLengthColourMappedWithImageId", B({7, 1, 9, 0, 0, 0, 1, 32}), FT_TGA},
    {"TgaGrey", B({0, 0, 3, 0, 0, 0, 0, 0}), FT_TGA},
    {"TgaRunLengthGreyWithImageId", B({3, 0, 11, 0, 0, 0, 0, 0}), FT_TGA},
    {"TgaTrueColourWithUnusedMap", B({0, 1, 2, 0, 0, 16, 0, 24}), FT_TGA},
    {"TgaMappedWithoutMap", B({0, 0, 1, 0, 0, 0, 0, 0}), FT_NONE},
    {"TgaMapEntryOfOddSize", B({0, 1, 1, 0, 0, 64, 0, 20}), FT_NONE},
    {"TgaNoMapButMapLength", B({5, 0, 2, 0, 0, 64, 0, 24}), FT_NONE},
    {"TgaUnknownImageType", B({5, 0, 4, 0, 0, 0, 0, 0}), FT_NONE},
    {"TgaMapTypeTwo", B({5, 2, 1, 0, 0, 64, 0, 24}), FT_NONE},
    {"TiffLittleEndian", "II*\0\x08\0\0\0"s, FT_TIFF},
    {"TiffBigEndian", "MM\0*\0\0\0\x08"s, FT_TIFF},
    {"OlympusRO", "IIRO\x08"s, FT_TIFF},
    {"OlympusRS", "IIRS\x08"s, FT_TIFF},
    {"Gif89a", "GIF89a"s, FT_GIF},
    {"Gif87a", "GIF87a"s, FT_GIF},
    {"Gif88aFallsThrough", "GIF88a"s, FT_NONE},
    {"Gif89bFallsThrough", "GIF89b"s, FT_NONE},
    {"RiffAvi", "RIFF\x10\0\0\0AVI LIST"s, FT_AVI},
    {"RiffAviX", "RIFF\x10\0\0\0AVIX"s, FT_AVI},
    {"RiffWave", "RIFF\x10\0\0\0WAVEfmt "s, FT_WAV},
    {"RiffWavNotWave", "RIFF\x10\0\0\0WAVX"s, FT_NONE},
    {"RiffCdr", "RIFF\x10\0\0\0CDR9"s, FT_CDR},
    {"RiffOther", "RIFF\x10\0\0\0WEBPVP8 "s, FT_NONE},
    {"RiffWithFtypBrandLater", "RIFFftypqt  "s, FT_MOV},
    {"Png", "\x89PNG\r\n\x1a\n"s, FT_PNG},
    {"PngDamagedLineEnds", "\x89PNG\n\n\x1a\n"s, FT_NONE},
    {"Raf", "FUJIFILMCCD-RAW "s, FT_RAF},
    {"FujiWithoutCcd", "FUJIFILMXXXX"s, FT_NONE},
    {"Psd", "8BPS\0\x01\0\0\0\0\0\0\0\x03"s, FT_PSD},
    {"PsdReservedNotZero", "8BPS\0\x01\0\0\0\x01\0\0"s, FT_NONE},
    {"Midi", "MThd\0\0\0\x06\0\x01"s, FT_MID},
    {"MidiWrongHeaderLength", "MThd\0\0\0\x07"s, FT_NONE},
    {"Ftyp3gp", "\0\0\0\x18" "ftyp3gp4"s, FT_3GP},
    {"Ftyp3g2", "\0\0\0\x18" "ftyp3g2a"s, FT_3G2},
    {"FtypM4V", "\0\0\0\x18" "ftypM4V "s, FT_M4V},
    {"FtypMp4", "\0\0\0\x18" "ftypmp42"s, FT_MP4},
    {"FtypQuickTime", "\0\0\0\x14" "ftypqt  "s, FT_MOV},
    {"FtypIsom", "\0\0\0\x18" "ftypisom"s, FT_MP4},
    {"FtypM4A", "\0\0\0\x18" "ftypM4A "s, FT_MP4},
    {"FtypLowerM4v", "\0\0\0\x18" "ftypm4v "s, FT_MP4},
    {"Moov", "\0\0\x10\0moov"s, FT_MOV},
    {"JpegExif", B({0xFF, 0xD8, 0xFF, 0xE1}), FT_JPG},
    {"JpegJfif", B({0xFF, 0xD8, 0xFF, 0xE0}), FT_JPG},
    {"Mp3Frame", B({0xFF, 0xFB, 0x90, 0x64}), FT_MP3},
    {"Mp3WithCrcIsNotRecognised", B({0xFF, 0xFA, 0x90, 0x64}), FT_NONE},
    {"Id3", "ID3\x03"s, FT_MP3},
    {"Bitmap", "BM\x36\x10"s, FT_BMP},
    {"Zeros", ""s, FT_NONE},
    {"Text", "Hello, world"s, FT_NONE},
};

INSTANTIATE_TEST_SUITE_P(Signatures, IdentifySignatureTest, ::testing::ValuesIn(kCases),
                         [](const auto& info) { return std::string(info.param.name); });

} // namespace
