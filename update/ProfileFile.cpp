/*
 * Turns the bytes of an INI file into an ordered list of sections with their entries, then answers
 * lookups from that list. Load checks the size, reads the file and hands its bytes to Parse, which
 * converts them to one text and splits it into lines. Duplicates are stored as they come;
 * GetString and GetSection apply the first-wins rule by stopping at the first matching section.
 * Both lookups return copies, so their results outlive a later Load or Parse.
 */
#include "update/ProfileFile.h"

#include <algorithm>
#include <fstream>
#include <iterator>

namespace {

// Update lists and language files are small; anything larger is not one and is not read.
constexpr std::uintmax_t MAX_PROFILE_BYTES = 1 << 20;

// '\r' counts as a blank so that lines ending in CR LF lose it when trimmed; '\n' is absent
// because Parse has already split the text there.
bool IsBlank(char c)
{
    return c == ' ' || c == '\t' || c == '\r' || c == '\v' || c == '\f';
}

std::string_view Trim(std::string_view text)
{
    while (!text.empty() && IsBlank(text.front()))
        text.remove_prefix(1);
    while (!text.empty() && IsBlank(text.back()))
        text.remove_suffix(1);
    return text;
}

char LowerAscii(char c)
{
    return (c >= 'A' && c <= 'Z') ? static_cast<char>(c - 'A' + 'a') : c;
}

// Folds ASCII letters only, so the bytes of a multi-byte UTF-8 character must match exactly.
bool EqualNoCase(std::string_view a, std::string_view b)
{
    if (a.size() != b.size())
        return false;
    for (size_t i = 0; i < a.size(); ++i) {
        if (LowerAscii(a[i]) != LowerAscii(b[i]))
            return false;
    }
    return true;
}

void AppendUtf8(std::string& out, char32_t cp)
{
    if (cp < 0x80) {
        out += static_cast<char>(cp);
    } else if (cp < 0x800) {
        out += static_cast<char>(0xC0 | (cp >> 6));
        out += static_cast<char>(0x80 | (cp & 0x3F));
    } else if (cp < 0x10000) {
        out += static_cast<char>(0xE0 | (cp >> 12));
        out += static_cast<char>(0x80 | ((cp >> 6) & 0x3F));
        out += static_cast<char>(0x80 | (cp & 0x3F));
    } else {
        out += static_cast<char>(0xF0 | (cp >> 18));
        out += static_cast<char>(0x80 | ((cp >> 12) & 0x3F));
        out += static_cast<char>(0x80 | ((cp >> 6) & 0x3F));
        out += static_cast<char>(0x80 | (cp & 0x3F));
    }
}

// UTF-16 little-endian text (after its byte-order mark) as UTF-8; unpaired surrogates
// become U+FFFD.
std::string Utf16LeToUtf8(std::string_view bytes)
{
    std::string out;
    out.reserve(bytes.size() / 2);
    auto unitAt = [&](size_t i) {
        return static_cast<char16_t>(static_cast<unsigned char>(bytes[i]) |
                                     (static_cast<unsigned char>(bytes[i + 1]) << 8));
    };
    // Works on whole two-byte units; an odd last byte is dropped.
    for (size_t i = 0; i + 1 < bytes.size(); i += 2) {
        const char16_t unit = unitAt(i);
        // A high surrogate needs two more bytes for its partner, hence i + 3; without them it
        // falls through and becomes U+FFFD.
        if (unit >= 0xD800 && unit <= 0xDBFF && i + 3 < bytes.size()) {
            const char16_t low = unitAt(i + 2);
            if (low >= 0xDC00 && low <= 0xDFFF) {
                // Each surrogate carries 10 bits: D83D DE00 gives 0x10000 + (0x3D << 10) + 0x200 =
                // 0x1F600. The extra step of 2 then skips the low half.
                AppendUtf8(out, 0x10000 + ((static_cast<char32_t>(unit) - 0xD800) << 10) + (low - 0xDC00));
                i += 2;
                continue;
            }
        }
        if (unit >= 0xD800 && unit <= 0xDFFF)
            AppendUtf8(out, 0xFFFD);
        else
            AppendUtf8(out, unit);
    }
    return out;
}

} // namespace

bool CProfileFile::Load(const std::filesystem::path& path)
{
    // Cleared before any check, so a failed load leaves no values from an earlier file.
    m_sections.clear();
    std::error_code ec;
    const auto size = std::filesystem::file_size(path, ec);
    if (ec || size > MAX_PROFILE_BYTES)
        return false;
    std::ifstream in(path, std::ios::binary);
    if (!in)
        return false;
    const std::string bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    if (in.bad())
        return false;
    Parse(bytes);
    return true;
}

void CProfileFile::Parse(std::string_view bytes)
{
    m_sections.clear();
    std::string text;
    if (bytes.size() >= 2 && static_cast<unsigned char>(bytes[0]) == 0xFF &&
        static_cast<unsigned char>(bytes[1]) == 0xFE) {
        text = Utf16LeToUtf8(bytes.substr(2));
    } else if (bytes.size() >= 3 && bytes.substr(0, 3) == "\xEF\xBB\xBF") {
        text = bytes.substr(3);
    } else {
        text = bytes;
    }

    // Points into m_sections, whose push_back may move the elements; it is therefore set again
    // right after each push_back and must not be kept across one.
    Section* current = nullptr;
    std::string_view rest(text);
    while (!rest.empty()) {
        const size_t eol = rest.find('\n');
        // Without a final newline eol is npos, and substr then takes the rest of the text as the
        // last line.
        const std::string_view line = Trim(rest.substr(0, eol));
        rest = (eol == std::string_view::npos) ? std::string_view() : rest.substr(eol + 1);
        if (line.empty() || line.front() == ';')
            continue;
        if (line.front() == '[') {
            const size_t close = line.find(']');
            // For "[abc]" close is 4 and the name is the 3 characters from position 1. Without a
            // ']' the rest of the line is the name, and text after a ']' is ignored.
            const std::string_view name = Trim(line.substr(1, close == std::string_view::npos ? line.npos : close - 1));
            m_sections.push_back(Section{std::string(name), {}});
            current = &m_sections.back();
            continue;
        }
        const size_t eq = line.find('=');
        // Keys before the first section header belong to no section and are dropped, as are lines
        // without '='.
        if (current == nullptr || eq == std::string_view::npos)
            continue;
        // The first '=' splits the line, so "a=b=c" gives key "a" and value "b=c".
        std::string_view value = Trim(line.substr(eq + 1));
        // The size check keeps a lone quote from counting as both ends. Quotes go after trimming,
        // so blanks inside them are kept.
        if (value.size() >= 2 && value.front() == '"' && value.back() == '"')
            value = value.substr(1, value.size() - 2);
        current->entries.push_back(Entry{std::string(Trim(line.substr(0, eq))), std::string(value)});
    }
}

std::vector<std::pair<std::string, std::string>> CProfileFile::GetSection(std::string_view section) const
{
    std::vector<std::pair<std::string, std::string>> keys;
    for (const Section& s : m_sections) {
        if (!EqualNoCase(s.strName, section))
            continue;
        for (const Entry& e : s.entries) {
            const bool seen = std::any_of(keys.begin(), keys.end(),
                                          [&](const auto& known) { return EqualNoCase(known.first, e.strKey); });
            // A line such as "=x" has an empty key and is not listed.
            if (!e.strKey.empty() && !seen)
                keys.emplace_back(e.strKey, e.strValue);
        }
        break;
    }
    return keys;
}

std::string CProfileFile::GetString(std::string_view section, std::string_view key, std::string_view def,
                                    size_t nBufferChars) const
{
    std::string_view found = def;
    for (const Section& s : m_sections) {
        if (!EqualNoCase(s.strName, section))
            continue;
        for (const Entry& e : s.entries) {
            if (EqualNoCase(e.strKey, key)) {
                // A key that is present with an empty value gives the empty text, not def.
                found = e.strValue;
                break;
            }
        }
        break;
    }
    // Returns early because nBufferChars - 1 would wrap around to a huge length for 0.
    if (nBufferChars == 0)
        return {};
    // Cut like a fixed buffer would, without splitting a UTF-8 sequence.
    size_t length = std::min(found.size(), nBufferChars - 1);
    // The limit counts bytes and applies to def as well. While the first byte cut off is a
    // continuation byte, the cut moves back: a two-byte character with nBufferChars 2 starts at
    // length 1 and ends at 0, leaving out the whole character.
    if (length < found.size()) {
        while (length > 0 && (static_cast<unsigned char>(found[length]) & 0xC0) == 0x80)
            --length;
    }
    return std::string(found.substr(0, length));
}
