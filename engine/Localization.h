// Looks up a text of the user interface in the selected language table.
//
// Every text that the program builds goes through LoadLangString with its English text
// as the default, so the program is complete without any language file. The table is
// installed by the application once a language file has been read; until then (and in
// the command-line tool) every lookup returns its default.
#pragma once

#include <initializer_list>
#include <map>
#include <memory>
#include <string>
#include <string_view>

using LanguageTable = std::map<std::string, std::string, std::less<>>;

// Replaces the table for every later lookup (safe while other threads look up texts).
void InstallLanguageTable(std::shared_ptr<const LanguageTable> table);

// The text under key, or def when the table has none (or no table is installed).
std::string LoadLangString(std::string_view key, std::string_view def);

// Fills a looked-up text: each "%s" in turn takes the next of `values` (a "%s" beyond
// them stays as it is), "%%" stands for a percent sign, nothing else is special. A text
// from a language file is never used as a printf format.
std::string FormatLangText(std::string_view pattern, std::initializer_list<std::string_view> values);

// The text cut to at most `limit` characters (not bytes: a translated text with accents
// takes more bytes than characters), never inside a UTF-8 sequence.
std::string CutToCharacters(std::string text, size_t limit);
