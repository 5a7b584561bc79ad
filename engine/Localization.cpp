/*
 * Keeps one shared language table behind a mutex and looks texts up in it, falling back to the
 * caller's default; the other two functions fill or shorten a text without touching the table.
 */
#include "engine/Localization.h"

#include <mutex>

namespace {
std::mutex g_tableLock;
std::shared_ptr<const LanguageTable> g_table;
}

void InstallLanguageTable(std::shared_ptr<const LanguageTable> table)
{
    std::lock_guard<std::mutex> guard(g_tableLock);
    g_table = std::move(table);
}

std::string LoadLangString(std::string_view key, std::string_view def)
{
    std::shared_ptr<const LanguageTable> table;
    {
        std::lock_guard<std::mutex> guard(g_tableLock);
        // The copied pointer keeps this table alive while it is searched outside the lock, even if
        // another is installed meanwhile.
        table = g_table;
    }
    if (table) {
        auto it = table->find(key);
        if (it != table->end())
            return it->second;
    }
    return std::string(def);
}

std::string FormatLangText(std::string_view pattern, std::initializer_list<std::string_view> values)
{
    std::string text;
    auto next = values.begin();
    for (size_t i = 0; i < pattern.size(); ++i) {
        if (pattern[i] == '%' && i + 1 < pattern.size()) {
            if (pattern[i + 1] == 's' && next != values.end()) {
                // The value is not scanned again, so a "%s" inside it stays as text.
                text += *next++;
                ++i;
                continue;
            }
            if (pattern[i + 1] == '%') {
                text += '%';
                ++i;
                continue;
            }
        }
        text += pattern[i];
    }
    return text;
}

std::string CutToCharacters(std::string text, size_t limit)
{
    size_t characters = 0;
    for (size_t i = 0; i < text.size(); ++i) {
        if ((static_cast<unsigned char>(text[i]) & 0xC0) == 0x80)
            continue;   // a continuation byte of the character before
        // Checked only at a character's first byte: a limit of 1 keeps both bytes of "é".
        if (characters == limit) {
            text.resize(i);
            break;
        }
        ++characters;
    }
    return text;
}
