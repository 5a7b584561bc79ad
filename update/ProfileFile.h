// Reads values from a profile (INI) file by the rules the language files and the update
// list share: section and key names match without regard to case, blanks around keys and
// values are ignored, a value enclosed in double quotes loses them, lines that begin with
// ';' are comments, a file that starts with the UTF-16 little-endian byte-order mark is
// read as UTF-16, any other file as 8-bit text (a UTF-8 byte-order mark is skipped). The
// first section and the first key of a name win. Text comes back as UTF-8.
#pragma once

#include <cstddef>
#include <filesystem>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

class CProfileFile {
public:
    // Reads the file; false when it cannot be read (every lookup then gives its default).
    bool Load(const std::filesystem::path& path);
    // Parses text that is already in memory (bytes as a file would hold them).
    void Parse(std::string_view bytes);

    // The value of key in section, or def when either is absent. Like a fixed buffer of
    // nBufferChars characters, the result is cut to nBufferChars - 1 characters.
    std::string GetString(std::string_view section, std::string_view key, std::string_view def,
                          size_t nBufferChars) const;

    // Every key of the section with its value, in file order: the first of each name
    // (compared without regard to case). Empty when the section is absent.
    std::vector<std::pair<std::string, std::string>> GetSection(std::string_view section) const;

private:
    struct Entry {
        std::string strKey;
        std::string strValue;
    };
    struct Section {
        std::string strName;
        std::vector<Entry> entries;
    };
    std::vector<Section> m_sections;
};
