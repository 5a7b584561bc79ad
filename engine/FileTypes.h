// The registry of file types: the code of every kind of find, its extension text and
// family, the rows offered to the user, and the per-driver selection of what to carve.
// The catalog, the walkers, the thumbnails and the command line all read it here.
#pragma once

#include <array>
#include <cstdint>
#include <string>
#include <string_view>

using FileTypeCode = uint16_t;

enum : FileTypeCode {
    // What the signature test gives.
    FT_BMP = 0,
    FT_GIF = 1,
    FT_JPG = 2,
    FT_PCX = 3,
    FT_PNG = 4,
    FT_PSD = 5,
    FT_TGA = 6,
    FT_TIFF = 7,
    FT_RAF = 10,
    FT_AVI = 40,
    FT_CDR = 41,
    FT_MID = 42,
    FT_MOV = 43,
    FT_MP3 = 45,
    FT_WAV = 47,
    FT_3GP = 50,
    FT_3G2 = 51,
    FT_M4V = 52,
    FT_MP4 = 53,
    // The camera RAW kinds the TIFF walker names by the camera maker; no signature gives
    // them.
    FT_CR2 = 60,
    FT_NEF = 61,
    FT_PEF = 62,
    FT_ORF = 63,
    FT_NONE = 0xFFFF,
};

// How the front ends treat a kind of find.
enum class TypeFamily : uint8_t {
    None,        // never carved (FT_CDR)
    Picture,     // decoded for thumbnails and the photo preview
    CameraRaw,   // its embedded preview is decoded
    Video,       // played, thumbnailed from a frame
    Audio,       // played
};

// The 22 selectable rows, in their order on the file-type page.
enum TypeRowIndex : int {
    ROW_BMP, ROW_GIF, ROW_JPG, ROW_PCX, ROW_PNG, ROW_PSD, ROW_TGA, ROW_TIF,
    ROW_CR2, ROW_NEF, ROW_RAF, ROW_PEF, ROW_ORF,
    ROW_3GP, ROW_3G2, ROW_AVI, ROW_M4V, ROW_MOV, ROW_MP4, ROW_MID, ROW_MP3, ROW_WAV,
    TYPE_ROW_COUNT
};

// One kind of find.
struct FileTypeInfo {
    FileTypeCode code;
    const char* extension;   // upper case, no dot: the find's type text ("JPG", "TIF", "CR2")
    int row;                 // the row that offers it; -1 for none
    TypeFamily family;
};

constexpr size_t FILE_TYPE_COUNT = 23;
const std::array<FileTypeInfo, FILE_TYPE_COUNT>& FileTypeTable();

// The registry's entry for a code; null for FT_NONE and codes that do not exist.
const FileTypeInfo* FindFileType(FileTypeCode code);

// "BMP", "JPG", "TIF", "CR2", ...; empty for FT_CDR, FT_NONE and codes that do not exist.
std::string ExtensionText(FileTypeCode code);

// The code whose extension text this is, exactly ("JPG", not "jpg"); FT_NONE for any other.
FileTypeCode FileTypeForExtension(std::string_view extension);

TypeFamily FamilyOf(FileTypeCode code);

struct TypeGroup {
    int id;
    const char* langKey;
    const char* defaultTitle;
    int firstRow;
    int lastRow;
};

struct TypeRow {
    int index;
    int group;
    const char* description;      // shown untranslated
    const char* extension;        // lower case: the row's icon and its name on the command line
    const char* otherExtension;   // another name of the row's files ("jpeg"), or null
};

const std::array<TypeGroup, 3>& TypeGroups();
const std::array<TypeRow, TYPE_ROW_COUNT>& TypeRows();

// One enable flag per row. A new driver carves JPEG alone.
struct CTypeSelection {
    std::array<bool, TYPE_ROW_COUNT> flags{};

    CTypeSelection() { flags[ROW_JPG] = true; }
    void SetRow(int row, bool on) { if (row >= 0 && row < TYPE_ROW_COUNT) flags[row] = on; }
    bool Row(int row) const { return row >= 0 && row < TYPE_ROW_COUNT && flags[row]; }
    void SetAll(bool on) { flags.fill(on); }

    // Whether the dispatcher may run the walker of this signature code (the family rules
    // included).
    bool IsEnabled(FileTypeCode code) const;
};
