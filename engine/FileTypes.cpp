/*
 * Holds the registry as three constant tables, built on first use and handed out by reference, and
 * answers questions about a file type from them. Lookups by code go through FindFileType, so
 * ExtensionText and FamilyOf share its handling of unknown codes. CTypeSelection::IsEnabled turns
 * the user's checked rows into a yes or no for a signature code. The row constants link the tables
 * and the flags.
 */
#include "engine/FileTypes.h"

const std::array<TypeGroup, 3>& TypeGroups()
{
    // Both row bounds are inclusive: group 2 runs from ROW_CR2 (8) to ROW_ORF (12), five rows. The
    // ranges must agree with the group numbers in TypeRows().
    static const std::array<TypeGroup, 3> groups = {{
        {1, "IDS_PAGE1_2_COMMON_PIC", "Common Picture", ROW_BMP, ROW_TIF},
        {2, "IDS_PAGE1_2_RAW_PIC", "Camera RAW Image", ROW_CR2, ROW_ORF},
        {3, "IDS_PAGE1_2_MULTI_MEDIA_PIC", "Multimedia", ROW_3GP, ROW_WAV},
    }};
    return groups;
}

const std::array<TypeRow, TYPE_ROW_COUNT>& TypeRows()
{
    // Kept in the order of TypeRowIndex, so that a row's position equals its index; a new row
    // needs its enum value at the same place.
    static const std::array<TypeRow, TYPE_ROW_COUNT> rows = {{
        {ROW_BMP, 1, "Bitmap (.bmp)", "bmp", nullptr},
        {ROW_GIF, 1, "GIF Graphics File (.gif)", "gif", nullptr},
        {ROW_JPG, 1, "JPG/JPEG (.jpg .jpeg)", "jpg", "jpeg"},
        {ROW_PCX, 1, "Paintbrush File (.pcx .scr)", "pcx", "scr"},
        {ROW_PNG, 1, "PNG Graphics File (.png)", "png", nullptr},
        {ROW_PSD, 1, "Adobe Photoshop (.psd)", "psd", nullptr},
        {ROW_TGA, 1, "TGA File (.tga)", "tga", nullptr},
        {ROW_TIF, 1, "TIFF Graphics File (.tif .tiff)", "tif", "tiff"},
        {ROW_CR2, 2, "Canon RAW (.cr2 .crw)", "cr2", "crw"},
        {ROW_NEF, 2, "Nikon RAW (.nef)", "nef", nullptr},
        {ROW_RAF, 2, "Fujifilm RAW (.raf)", "raf", nullptr},
        {ROW_PEF, 2, "Pentax RAW (.pef)", "pef", nullptr},
        {ROW_ORF, 2, "Olympus RAW (.orf)", "orf", nullptr},
        {ROW_3GP, 3, "3GP Video File (.3gp)", "3gp", nullptr},
        {ROW_3G2, 3, "3G2 Video File (.3g2)", "3g2", nullptr},
        {ROW_AVI, 3, "AVI Multimedia File (.avi)", "avi", nullptr},
        {ROW_M4V, 3, "iPod H.264 Video File (.m4v)", "m4v", nullptr},
        {ROW_MOV, 3, "Quick Time Video File (.mov)", "mov", nullptr},
        {ROW_MP4, 3, "MPEG4 Video File (.mp4)", "mp4", nullptr},
        {ROW_MID, 3, "MIDI Music File (.mid)", "mid", nullptr},
        {ROW_MP3, 3, "MP3 Music File (.mp3)", "mp3", nullptr},
        {ROW_WAV, 3, "WAVE Multimedia File (.wav)", "wav", nullptr},
    }};
    return rows;
}

const std::array<FileTypeInfo, FILE_TYPE_COUNT>& FileTypeTable()
{
    using F = TypeFamily;
    // The codes have gaps, so a position here is not a code: FT_AVI is 40 but stands at position
    // 9. Keep FILE_TYPE_COUNT equal to the entries listed: a shorter list still compiles, but
    // leaves a zeroed entry with a null extension, which FileTypeForExtension cannot compare.
    static const std::array<FileTypeInfo, FILE_TYPE_COUNT> table = {{
        {FT_BMP, "BMP", ROW_BMP, F::Picture},
        {FT_GIF, "GIF", ROW_GIF, F::Picture},
        {FT_JPG, "JPG", ROW_JPG, F::Picture},
        {FT_PCX, "PCX", ROW_PCX, F::Picture},
        {FT_PNG, "PNG", ROW_PNG, F::Picture},
        {FT_PSD, "PSD", ROW_PSD, F::Picture},
        {FT_TGA, "TGA", ROW_TGA, F::Picture},
        {FT_TIFF, "TIF", ROW_TIF, F::Picture},
        {FT_RAF, "RAF", ROW_RAF, F::CameraRaw},
        {FT_AVI, "AVI", ROW_AVI, F::Video},
        {FT_CDR, "", -1, F::None},   // a known signature, never carved
        {FT_MID, "MID", ROW_MID, F::Audio},
        {FT_MOV, "MOV", ROW_MOV, F::Video},
        {FT_MP3, "MP3", ROW_MP3, F::Audio},
        {FT_WAV, "WAV", ROW_WAV, F::Audio},
        {FT_3GP, "3GP", ROW_3GP, F::Video},
        {FT_3G2, "3G2", ROW_3G2, F::Video},
        {FT_M4V, "M4V", ROW_M4V, F::Video},
        {FT_MP4, "MP4", ROW_MP4, F::Video},
        {FT_CR2, "CR2", ROW_CR2, F::CameraRaw},
        {FT_NEF, "NEF", ROW_NEF, F::CameraRaw},
        {FT_PEF, "PEF", ROW_PEF, F::CameraRaw},
        {FT_ORF, "ORF", ROW_ORF, F::CameraRaw},
    }};
    return table;
}

const FileTypeInfo* FindFileType(FileTypeCode code)
{
    for (const FileTypeInfo& info : FileTypeTable())
        if (info.code == code)
            return &info;
    return nullptr;
}

std::string ExtensionText(FileTypeCode code)
{
    const FileTypeInfo* info = FindFileType(code);
    // The table's extension is never null, so only the missing entry needs a fallback.
    return info ? info->extension : std::string();
}

FileTypeCode FileTypeForExtension(std::string_view extension)
{
    // FT_CDR has no extension text, so an empty argument would otherwise match its entry.
    if (extension.empty())
        return FT_NONE;
    for (const FileTypeInfo& info : FileTypeTable())
        if (extension == info.extension)
            return info.code;
    return FT_NONE;
}

TypeFamily FamilyOf(FileTypeCode code)
{
    const FileTypeInfo* info = FindFileType(code);
    // None therefore stands both for a code without an entry and for FT_CDR.
    return info ? info->family : TypeFamily::None;
}

// Expects a code the signature test gives. FT_CR2, FT_NEF, FT_PEF and FT_ORF fall to the default
// and give false even when their rows are checked; their finds are reached through FT_TIFF.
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
        // With ROW_NEF alone checked this is true, so true does not mean that plain TIFF files are
        // wanted.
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
        // With ROW_MOV alone checked, FT_MP4 is enabled while FT_M4V and FT_3GP are not.
        return Row(ROW_3GP) || Row(ROW_3G2) || Row(ROW_M4V) || Row(ROW_MP4) || Row(ROW_MOV);
    default: return false;   // FT_CDR, FT_NONE
    }
}
