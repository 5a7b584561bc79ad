/*
 * Holds the fixed tables behind the file-type page and translates type codes into extension texts
 * and into the rows a user has checked. Rows and codes are separate numberings: a row is what the
 * user selects, a code is what the carver recognises, and IsEnabled is where the two meet. Several
 * rows can switch on one code, so a code being enabled does not tell which row was checked.
 */
#include "carving/FileTypes.h"

// firstRow and lastRow are both inclusive, and the three ranges cover all 22 rows without gap or
// overlap: 8, 5 and 9 rows. A row added at the edge of a range means changing that range here as
// well as the row's own group number.
const std::array<TypeGroup, 3>& TypeGroups()
{
    // Built once on the first call; the returned reference stays valid until the program exits.
    static const std::array<TypeGroup, 3> groups = {{
        {1, "IDS_PAGE1_2_COMMON_PIC", "Common Picture", ROW_BMP, ROW_TIF},
        {2, "IDS_PAGE1_2_RAW_PIC", "Camera RAW Image", ROW_CR2, ROW_ORF},
        {3, "IDS_PAGE1_2_MULTI_MEDIA_PIC", "Multimedia", ROW_3GP, ROW_WAV},
    }};
    return groups;
}

// Entries stand in enum order, so rows[ROW_PNG] is the PNG row. The array's size is fixed by
// TYPE_ROW_COUNT: an enum row added without an entry here would compile and leave a last entry
// with null texts.
const std::array<TypeRow, TYPE_ROW_COUNT>& TypeRows()
{
    static const std::array<TypeRow, TYPE_ROW_COUNT> rows = {{
        {ROW_BMP, 1, "Bitmap (.bmp)", "bmp"},
        {ROW_GIF, 1, "GIF Graphics File (.gif)", "gif"},
        {ROW_JPG, 1, "JPG/JPEG (.jpg .jpeg)", "jpg"},
        {ROW_PCX, 1, "Paintbrush File (.pcx .scr)", "pcx"},
        {ROW_PNG, 1, "PNG Graphics File (.png)", "png"},
        {ROW_PSD, 1, "Adobe Photoshop (.psd)", "psd"},
        {ROW_TGA, 1, "TGA File (.tga)", "tga"},
        {ROW_TIF, 1, "TIFF Graphics File (.tif .tiff)", "tif"},
        {ROW_CR2, 2, "Canon RAW (.cr2 .crw)", "cr2"},
        {ROW_NEF, 2, "Nikon RAW (.nef)", "nef"},
        {ROW_RAF, 2, "Fujifilm RAW (.raf)", "raf"},
        {ROW_PEF, 2, "Pentax RAW (.pef)", "pef"},
        {ROW_ORF, 2, "Olympus RAW (.orf)", "orf"},
        {ROW_3GP, 3, "3GP Video File (.3gp)", "3gp"},
        {ROW_3G2, 3, "3G2 Video File (.3g2)", "3g2"},
        {ROW_AVI, 3, "AVI Multimedia File (.avi)", "avi"},
        {ROW_M4V, 3, "iPod H.264 Video File (.m4v)", "m4v"},
        {ROW_MOV, 3, "Quick Time Video File (.mov)", "mov"},
        {ROW_MP4, 3, "MPEG4 Video File (.mp4)", "mp4"},
        {ROW_MID, 3, "MIDI Music File (.mid)", "mid"},
        {ROW_MP3, 3, "MP3 Music File (.mp3)", "mp3"},
        {ROW_WAV, 3, "WAVE Multimedia File (.wav)", "wav"},
    }};
    return rows;
}

// Upper case, unlike the lower-case iconExtension of the rows. A new code without a case here
// yields an empty string.
std::string ExtensionText(FileTypeCode code)
{
    switch (code) {
    case FT_BMP: return "BMP";
    case FT_GIF: return "GIF";
    case FT_JPG: return "JPG";
    case FT_PCX: return "PCX";
    case FT_PNG: return "PNG";
    case FT_PSD: return "PSD";
    case FT_TGA: return "TGA";
    case FT_TIFF: return "TIF";
    case FT_RAF: return "RAF";
    case FT_AVI: return "AVI";
    case FT_MID: return "MID";
    case FT_MOV: return "MOV";
    case FT_MP3: return "MP3";
    case FT_WAV: return "WAV";
    case FT_3GP: return "3GP";
    case FT_3G2: return "3G2";
    case FT_M4V: return "M4V";
    case FT_MP4: return "MP4";
    default: return {};   // FT_CDR is known but never carved; FT_NONE and unknown codes
    }
}

// With the default selection only FT_JPG answers true.
bool CTypeSelection::IsEnabled(FileTypeCode code) const
{
    switch (code) {
    case FT_BMP: return Row(ROW_BMP);
    case FT_GIF: return Row(ROW_GIF);
    case FT_JPG: return Row(ROW_JPG);
    case FT_PCX: return Row(ROW_PCX);
    case FT_PNG: return Row(ROW_PNG);
    case FT_PSD: return Row(ROW_PSD);
    case FT_TGA: return Row(ROW_TGA);
    // One walker measures plain TIFF and the TIFF-based RAW kinds; it decides from the
    // camera maker which of the flags the find answers to.
    case FT_TIFF:
        // With only Nikon checked this is true, so the walker also meets plain TIFF files and has
        // to sort them out itself. RAF has a code of its own and is not part of this family.
        return Row(ROW_TIF) || Row(ROW_CR2) || Row(ROW_NEF) || Row(ROW_PEF) || Row(ROW_ORF);
    case FT_RAF: return Row(ROW_RAF);
    case FT_AVI: return Row(ROW_AVI);
    case FT_WAV: return Row(ROW_WAV);
    case FT_MID: return Row(ROW_MID);
    case FT_MP3: return Row(ROW_MP3);
    case FT_MOV: return Row(ROW_MOV);
    case FT_3GP: return Row(ROW_3GP);
    case FT_3G2: return Row(ROW_3G2);
    case FT_M4V: return Row(ROW_M4V);
    // An ISO media file of a brand without its own row is carved as MP4 when any of the
    // ISO media rows is checked.
    case FT_MP4:
        // With only MOV checked, FT_MOV and FT_MP4 are enabled while FT_3GP is not.
        return Row(ROW_3GP) || Row(ROW_3G2) || Row(ROW_M4V) || Row(ROW_MP4) || Row(ROW_MOV);
    default: return false;   // FT_CDR, FT_NONE
    }
}
