// The language file: which one is used, and the keyed text lookup on the Qt side.
//
// The file is chosen once at start-up from the Language setting (its low 8 bits are a
// Windows primary-language number: 7 German, 10 Spanish, 12 French, anything else
// English; -1 means the system's language). The folder "Language" is looked for in the
// current directory first and then beside the program and in its installed data folder
// (app/DataFolders.h).
#pragma once

#include <QString>
#include <QStringList>

#include <string_view>

enum : int {
    LANG_ENGLISH = 9,
    LANG_GERMAN = 7,
    LANG_SPANISH = 10,
    LANG_FRENCH = 12,
};

// "german.ini", "spanish.ini", "french.ini" or "english.ini" for the low 8 bits of id.
QString LanguageFileName(int languageId);

// The primary-language number of the user's locale (German 7, Spanish 10, French 12,
// English 9 for everything else).
int SystemLanguageId();

// Where language folders are looked for, in order: <current directory>/Language, then
// <program folder>/Language and the installed <data folder>/Language.
QStringList LanguageFolders();

// Picks the file for `language` (-1 = system language) in the first of `folders` that
// holds it or english.ini, falls back to english.ini there, reads it, and installs its
// texts for every later lookup. Returns the chosen path (which need not exist).
QString SelectLanguageFile(int language, const QStringList& folders = LanguageFolders());

// Loads Qt's own translations (standard buttons, file dialogs) for the language of the
// file chosen last. False when there are none (English, or the package is missing).
bool InstallQtTranslations();

// The path chosen by the last SelectLanguageFile (empty before).
QString LanguageFilePath();

// The value of key as the file has it (no escapes replaced). False when the file or the
// key is missing; an empty value is found and gives an empty text.
bool LookupLangValue(const QString& key, QString* value);

// LoadLangString for the user interface: the translated text with "\n" pairs turned into
// line breaks, or def when the key is missing. def is the English text.
QString LoadLangQString(std::string_view key, const QString& def);
