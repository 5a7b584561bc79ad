/*
 * Chooses a language file, reads its "String" section and serves keyed texts from it.
 * SelectLanguageFile feeds two places: the engine's table, with line breaks already replaced, and
 * g_language, which keeps the values as read for lookups here. InstallQtTranslations takes its
 * language from g_language, so it has to run after the selection; before it, English is assumed
 * and text lookups find nothing.
 */
#include "app/Language.h"

#include "app/DataFolders.h"
#include "app/ProfileFile.h"
#include "engine/Localization.h"

#include <QCoreApplication>
#include <QDir>
#include <QFileInfo>
#include <QLibraryInfo>
#include <QLocale>
#include <QTranslator>

#include <memory>
#include <mutex>

namespace {

// Filled completely before it is published and const from then on, so readers need no lock for its
// contents.
struct LoadedLanguage {
    int selector = LANG_ENGLISH;
    QString path;
    ProfileSection raw;   // values as read, for dialog translation
};

std::mutex g_languageLock;
std::shared_ptr<const LoadedLanguage> g_language;

// The lock covers just the copy of the pointer. A caller's copy keeps its language alive even if
// another selection replaces it meanwhile.
std::shared_ptr<const LoadedLanguage> CurrentLanguage()
{
    std::lock_guard<std::mutex> guard(g_languageLock);
    return g_language;
}

// "\n" pairs become line breaks, left to right, without rescanning replaced text.
QString ReplaceLineBreakEscapes(QString text)
{
    return text.replace(QStringLiteral("\\n"), QStringLiteral("\n"));
}

} // namespace

QString LanguageFileName(int languageId)
{
    // The low byte decides: 0x0407 gives 7, German. A plain -1 would become 255 and give English,
    // so the system language has to be resolved before this call.
    switch (languageId & 0xFF) {
    case LANG_GERMAN: return QStringLiteral("german.ini");
    case LANG_SPANISH: return QStringLiteral("spanish.ini");
    case LANG_FRENCH: return QStringLiteral("french.ini");
    default: return QStringLiteral("english.ini");
    }
}

int SystemLanguageId()
{
    switch (QLocale::system().language()) {
    case QLocale::German: return LANG_GERMAN;
    case QLocale::Spanish: return LANG_SPANISH;
    case QLocale::French: return LANG_FRENCH;
    default: return LANG_ENGLISH;
    }
}

QStringList LanguageFolders()
{
    return DataFolderCandidates(QStringLiteral("Language"));
}

QString SelectLanguageFile(int language, const QStringList& folders)
{
    // -1 is tested before the mask, which would turn it into 255.
    const int selector = (language == -1 ? SystemLanguageId() : language) & 0xFF;
    const QString wanted = LanguageFileName(selector);
    const QString fallback = LanguageFileName(LANG_ENGLISH);

    // Stays in force when no folder matches, so the returned path still names a place. Reading it
    // then yields an empty section and callers get their default texts.
    QString folder = folders.isEmpty() ? QString() : folders.first();
    for (const QString& candidate : folders) {
        QDir dir(candidate);
        // Either file ends the search: a folder with just english.ini wins over a later one that
        // has the wanted language.
        if (QFileInfo::exists(dir.filePath(wanted)) || QFileInfo::exists(dir.filePath(fallback))) {
            folder = candidate;
            break;
        }
    }
    QString path = QDir(folder).filePath(wanted);
    if (!QFileInfo::exists(path))
        path = QDir(folder).filePath(fallback);

    auto loaded = std::make_shared<LoadedLanguage>();
    loaded->selector = selector;
    loaded->path = path;
    loaded->raw = ReadProfileSection(path, QStringLiteral("String"));

    // The engine's lookups see the same texts, with the line-break escapes replaced.
    auto table = std::make_shared<LanguageTable>();
    for (auto it = loaded->raw.cbegin(); it != loaded->raw.cend(); ++it)
        table->emplace(it.key().toStdString(), ReplaceLineBreakEscapes(it.value()).toStdString());
    InstallLanguageTable(std::move(table));

    std::lock_guard<std::mutex> guard(g_languageLock);
    g_language = std::move(loaded);
    return path;
}

bool InstallQtTranslations()
{
    auto language = CurrentLanguage();
    const int selector = language ? language->selector : LANG_ENGLISH;
    const char* code = selector == LANG_GERMAN ? "de" : selector == LANG_SPANISH ? "es" : selector == LANG_FRENCH ? "fr" : nullptr;
    // Remembers the translator in use, so that a new selection replaces it instead of stacking a
    // second one on top.
    static QTranslator* installed = nullptr;
    if (installed) {
        QCoreApplication::removeTranslator(installed);
        delete installed;
        installed = nullptr;
    }
    // Qt's built-in texts are English, so no translator is needed there. The old one is already
    // removed by now, which makes a switch back to English take effect.
    if (!code || !QCoreApplication::instance())
        return false;
    auto* translator = new QTranslator(QCoreApplication::instance());
    if (!translator->load(QStringLiteral("qtbase_") + QLatin1String(code),
                          QLibraryInfo::path(QLibraryInfo::TranslationsPath))) {
        delete translator;
        return false;
    }
    QCoreApplication::installTranslator(translator);
    installed = translator;
    return true;
}

QString LanguageFilePath()
{
    auto language = CurrentLanguage();
    return language ? language->path : QString();
}

bool LookupLangValue(const QString& key, QString* value)
{
    auto language = CurrentLanguage();
    if (!language)
        return false;
    // Keys are stored upper-cased, so "ids_ok" finds "IDS_OK". On a miss the caller's value is
    // left untouched.
    auto it = language->raw.constFind(key.toUpper());
    if (it == language->raw.cend())
        return false;
    *value = it.value();
    return true;
}

QString LoadLangQString(std::string_view key, const QString& def)
{
    QString value;
    if (LookupLangValue(QString::fromUtf8(key.data(), qsizetype(key.size())), &value))
        return ReplaceLineBreakEscapes(value);
    // The default skips the escape replacement, so it must already contain real line breaks. It is
    // held to the same length limit as values from the file.
    return def.left(PROFILE_VALUE_MAX);
}
