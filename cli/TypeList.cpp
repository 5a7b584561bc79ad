#include "cli/TypeList.h"

#include <algorithm>
#include <cctype>
#include <string_view>

namespace {

struct RowName {
    int row;
    const char* name;
};

// The row extensions of the catalog, then a few spellings users type for the same rows.
constexpr RowName ROW_NAMES[] = {
    {ROW_BMP, "bmp"}, {ROW_GIF, "gif"}, {ROW_JPG, "jpg"}, {ROW_PCX, "pcx"}, {ROW_PNG, "png"},
    {ROW_PSD, "psd"}, {ROW_TGA, "tga"}, {ROW_TIF, "tif"}, {ROW_CR2, "cr2"}, {ROW_NEF, "nef"},
    {ROW_RAF, "raf"}, {ROW_PEF, "pef"}, {ROW_ORF, "orf"}, {ROW_3GP, "3gp"}, {ROW_3G2, "3g2"},
    {ROW_AVI, "avi"}, {ROW_M4V, "m4v"}, {ROW_MOV, "mov"}, {ROW_MP4, "mp4"}, {ROW_MID, "mid"},
    {ROW_MP3, "mp3"}, {ROW_WAV, "wav"},
    {ROW_JPG, "jpeg"}, {ROW_TIF, "tiff"}, {ROW_CR2, "crw"}, {ROW_PCX, "scr"},
};

std::string Trimmed(std::string_view text)
{
    size_t first = 0, last = text.size();
    while (first < last && std::isspace(static_cast<unsigned char>(text[first])))
        ++first;
    while (last > first && std::isspace(static_cast<unsigned char>(text[last - 1])))
        --last;
    std::string result(text.substr(first, last - first));
    std::transform(result.begin(), result.end(), result.begin(),
                   [](unsigned char c) { return static_cast<char>(std::tolower(c)); });
    return result;
}

int FindRow(const std::string& name)
{
    for (const RowName& entry : ROW_NAMES)
        if (name == entry.name)
            return entry.row;
    return -1;
}

} // namespace

const char* RowOptionName(int row)
{
    for (const RowName& entry : ROW_NAMES)
        if (entry.row == row)
            return entry.name;
    return "";
}

std::string KnownTypeNames()
{
    std::string names;
    for (int row = 0; row < TYPE_ROW_COUNT; ++row) {
        if (!names.empty())
            names += ",";
        names += RowOptionName(row);
    }
    return names;
}

bool ParseTypeList(const std::string& text, CTypeSelection& selection, std::string& error)
{
    if (Trimmed(text) == "all") {
        selection.SetAll(true);
        return true;
    }
    CTypeSelection chosen;
    chosen.SetAll(false);
    size_t start = 0;
    while (true) {
        size_t comma = text.find(',', start);
        std::string name = Trimmed(std::string_view(text).substr(start, comma == std::string::npos
                                                                            ? std::string::npos
                                                                            : comma - start));
        if (name.empty()) {
            error = "empty file type in --types '" + text + "' (known: " + KnownTypeNames() + ", all)";
            return false;
        }
        int row = FindRow(name);
        if (row < 0) {
            error = "unknown file type '" + name + "' (known: " + KnownTypeNames() + ", all)";
            return false;
        }
        chosen.SetRow(row, true);
        if (comma == std::string::npos)
            break;
        start = comma + 1;
    }
    selection = chosen;
    return true;
}
