#include "cli/TypeList.h"

#include <algorithm>
#include <cctype>
#include <string_view>

namespace {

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

// A row by its extension or the other extension its files have ("jpeg", "tiff").
int FindRow(const std::string& name)
{
    for (const TypeRow& row : TypeRows())
        if (name == row.extension || (row.otherExtension && name == row.otherExtension))
            return row.index;
    return -1;
}

} // namespace

const char* RowOptionName(int row)
{
    return row >= 0 && row < TYPE_ROW_COUNT ? TypeRows()[row].extension : "";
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
