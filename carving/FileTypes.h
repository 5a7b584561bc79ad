// The catalog of carvable file types: codes, extension texts, the rows offered to the
// user, and the per-driver selection of what to carve.
#pragma once

#include <array>
#include <cstdint>
#include <string>

using FileTypeCode = uint16_t;

enum : FileTypeCode {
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
    FT_NONE = 0xFFFF,
};

// The 22 selectable rows, in their order on the file-type page.
enum TypeRowIndex : int {
    ROW_BMP, ROW_GIF, ROW_JPG, ROW_PCX, ROW_PNG, ROW_PSD, ROW_TGA, ROW_TIF,
    ROW_CR2, ROW_NEF, ROW_RAF, ROW_PEF, ROW_ORF,
    ROW_3GP, ROW_3G2, ROW_AVI, ROW_M4V, ROW_MOV, ROW_MP4, ROW_MID, ROW_MP3, ROW_WAV,
    TYPE_ROW_COUNT
};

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
    const char* description;     // shown untranslated
    const char* iconExtension;   // lower case, for the row's icon
};

const std::array<TypeGroup, 3>& TypeGroups();
const std::array<TypeRow, TYPE_ROW_COUNT>& TypeRows();

// "BMP", "JPG", "TIF", ... for a code that has a single text; empty for FT_CDR/FT_NONE
// and for codes that do not exist. FT_TIFF gives "TIF" (the walker picks the RAW texts).
std::string ExtensionText(FileTypeCode code);

// One enable flag per row. A new driver carves JPEG alone.
struct CTypeSelection {
    std::array<bool, TYPE_ROW_COUNT> flags{};

    CTypeSelection() { flags[ROW_JPG] = true; }
    void SetRow(int row, bool on) { if (row >= 0 && row < TYPE_ROW_COUNT) flags[row] = on; }
    bool Row(int row) const { return row >= 0 && row < TYPE_ROW_COUNT && flags[row]; }
    void SetAll(bool on) { flags.fill(on); }

    // Whether the dispatcher may run the walker of this code (the family rules included).
    bool IsEnabled(FileTypeCode code) const;
};
