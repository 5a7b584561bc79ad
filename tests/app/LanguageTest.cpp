// The language files: the profile-file rules, the choice of the file, the keyed lookup,
// the dialog translation, and the four shipped files.
#include "app/Language.h"
#include "app/ProfileFile.h"
#include "app/Translate.h"
#include "engine/Localization.h"

#include <QCheckBox>
#include <QDir>
#include <QFile>
#include <QGroupBox>
#include <QLabel>
#include <QRegularExpression>
#include <QTemporaryDir>
#include <QTest>
#include <QWizardPage>

namespace {

// Creates or replaces a file with exactly these bytes; `Truncate` lets a test write the same path
// twice with nothing left of the longer old text. The file closes when `file` goes out of scope,
// so the content is on disk before the caller reads it. `QVERIFY` returns only from this helper
// when it fails, and the calling test runs on.
void WriteFile(const QString& path, const QByteArray& bytes)
{
    QFile file(path);
    QVERIFY(file.open(QIODevice::WriteOnly | QIODevice::Truncate));
    file.write(bytes);
}

// Builds little-endian UTF-16 by hand: the mark FF FE, then each code unit with its low byte
// first. For example 'ö' (U+00F6) becomes F6 00. A character beyond U+FFFF is two `QChar`s in the
// string and so is written as two such pairs.
QByteArray Utf16LeWithMark(const QString& text)
{
    QByteArray bytes("\xFF\xFE", 2);
    for (QChar c : text) {
        bytes.append(char(c.unicode() & 0xFF));
        bytes.append(char(c.unicode() >> 8));
    }
    return bytes;
}

} // namespace

// Qt Test runs each slot by itself and feeds the rows of a `_data` slot to the slot of the same
// name. `SelectLanguageFile` leaves its table behind for `LoadLangQString`, `LoadLangString` and
// `TranslateDialog`, which take no file argument. A test that looks up texts must therefore select
// its own file first and not count on what another slot left.
class LanguageTest : public QObject {
    Q_OBJECT

private slots:
    void profileRules_data();
    void profileRules();
    void utf16FileWithByteOrderMark();
    void languageFileNames_data();
    void languageFileNames();
    void selectsFileAndFallsBack();
    void systemLanguageFollowsLocale();
    void looksInProgramFolderWhenCurrentHasNone();
    void lookupRules();
    void translateDialogRules();
    void shippedFilesAreComplete();
};

// Each row gives a whole file text, the key to look for, whether it must be found, and its value.
// The value of a row that is not found is never compared, so it stays empty there.
void LanguageTest::profileRules_data()
{
    QTest::addColumn<QString>("text");
    QTest::addColumn<QString>("key");
    QTest::addColumn<bool>("found");
    QTest::addColumn<QString>("value");

    QTest::newRow("plain") << "[String]\nIDS_A=Hello\n" << "IDS_A" << true << "Hello";
    QTest::newRow("key ignores case") << "[String]\nids_a=Hello\n" << "IDS_A" << true << "Hello";
    QTest::newRow("section ignores case") << "[sTrInG]\nIDS_A=Hello\n" << "IDS_A" << true << "Hello";
    QTest::newRow("blanks around key and value") << "[String]\n  IDS_A \t=  Hello world  \n" << "IDS_A" << true << "Hello world";
    // Blanks next to the equals sign are dropped, but those inside the double quotes survive, so
    // quoting is the way to keep leading or trailing blanks.
    QTest::newRow("double quotes removed") << "[String]\nIDS_A=\"  padded  \"\n" << "IDS_A" << true << "  padded  ";
    QTest::newRow("single quotes kept") << "[String]\nIDS_A='x'\n" << "IDS_A" << true << "'x'";
    // Quotes are removed only as a pair; a lone opening quote is part of the value.
    QTest::newRow("one quote kept") << "[String]\nIDS_A=\"open\n" << "IDS_A" << true << "\"open";
    // An empty value is still found, which differs from a missing key. The lookup relies on this
    // to choose between an empty text and the default.
    QTest::newRow("empty value found") << "[String]\nIDS_A=\n" << "IDS_A" << true << "";
    QTest::newRow("equals inside value") << "[String]\nIDS_A=a=b\n" << "IDS_A" << true << "a=b";
    QTest::newRow("first occurrence wins") << "[String]\nIDS_A=first\nIDS_A=second\n" << "IDS_A" << true << "first";
    QTest::newRow("CR LF line ends") << "[String]\r\nIDS_A=Hello\r\nIDS_B=x\r\n" << "IDS_A" << true << "Hello";
    QTest::newRow("other section ignored") << "[Other]\nIDS_A=no\n[String]\nIDS_B=yes\n" << "IDS_A" << false << "";
    QTest::newRow("keys after the section ignored") << "[String]\nIDS_B=1\n[Other]\nIDS_A=no\n" << "IDS_A" << false << "";
    QTest::newRow("comment line") << "[String]\n;IDS_A=no\n" << "IDS_A" << false << "";
    QTest::newRow("missing key") << "[String]\nIDS_B=1\n" << "IDS_A" << false << "";
    // The C++ literal puts a backslash and the letter n in the file, and the reader must hand over
    // both. Turning them into a line feed is the work of `LoadLangQString`, checked in
    // `lookupRules`.
    QTest::newRow("backslash n kept by the reader") << "[String]\nIDS_A=a\\nb\n" << "IDS_A" << true << "a\\nb";
    QTest::newRow("cut after 999") << "[String]\nIDS_A=" + QString(1200, u'x') + "\n" << "IDS_A" << true << QString(999, u'x');
    // The order matters here: the quoted value has 1002 characters. Cut first, it would lose its
    // closing quote and keep the opening one, giving a quote and 998 letters. With the quotes
    // removed first, 1000 letters remain and the cut leaves 999.
    QTest::newRow("quotes removed before the cut")
        << "[String]\nIDS_A=\"" + QString(1000, u'y') + "\"\n" << "IDS_A" << true << QString(999, u'y');
}

void LanguageTest::profileRules()
{
    QFETCH(QString, text);
    QFETCH(QString, key);
    QFETCH(bool, found);
    QFETCH(QString, value);
    // The section comes back with upper-case keys, hence `key.toUpper()` in the lookups below. A
    // file's `ids_a` is thus found as `IDS_A`, and a caller that asks the section for a lower-case
    // key directly would miss it.
    const ProfileSection section = ParseProfileSection(text.toUtf8(), QStringLiteral("String"));
    QCOMPARE(section.contains(key.toUpper()), found);
    if (found)
        QCOMPARE(section.value(key.toUpper()), value);
}

void LanguageTest::utf16FileWithByteOrderMark()
{
    QTemporaryDir dir;
    const QString path = dir.filePath(QStringLiteral("german.ini"));
    // The umlaut in the text shows that whole 16-bit units are decoded; plain ASCII alone would
    // not prove that the high bytes are handled.
    WriteFile(path, Utf16LeWithMark(QStringLiteral("[String]\r\nIDS_WIZARD_MSG5=Möchten Sie das Programm wirklich beenden?\r\n")));
    QCOMPARE(ReadProfileSection(path, QStringLiteral("String")).value(QStringLiteral("IDS_WIZARD_MSG5")),
             QStringLiteral("Möchten Sie das Programm wirklich beenden?"));
    // Without the mark the same file is 8-bit text (UTF-8 here).
    WriteFile(path, QStringLiteral("[String]\nIDS_X=Größe\n").toUtf8());
    // Here 'ö' and 'ß' take two bytes each in the file, so the comparison fails if each byte is
    // taken as a character.
    QCOMPARE(ReadProfileSection(path, QStringLiteral("String")).value(QStringLiteral("IDS_X")), QStringLiteral("Größe"));
}

// The numbers are Windows language identifiers, whose low ten bits hold the primary language:
// 0x0C07 & 0x3FF is 7, 0x080A & 0x3FF is 10 and 0x0C0C & 0x3FF is 12. Regional variants must get
// the file of their primary language. A language without a file of its own, such as 16, gets the
// English one, and so does 0.
void LanguageTest::languageFileNames_data()
{
    QTest::addColumn<int>("language");
    QTest::addColumn<QString>("file");
    QTest::newRow("German") << 7 << "german.ini";
    QTest::newRow("German (Austria) 0x0C07") << 0x0C07 << "german.ini";
    QTest::newRow("Spanish") << 10 << "spanish.ini";
    QTest::newRow("Spanish (Mexico) 0x080A") << 0x080A << "spanish.ini";
    QTest::newRow("French") << 12 << "french.ini";
    QTest::newRow("French (Canada) 0x0C0C") << 0x0C0C << "french.ini";
    QTest::newRow("English") << 9 << "english.ini";
    QTest::newRow("Italian") << 16 << "english.ini";
    QTest::newRow("zero") << 0 << "english.ini";
}

void LanguageTest::languageFileNames()
{
    QFETCH(int, language);
    QFETCH(QString, file);
    QCOMPARE(LanguageFileName(language), file);
}

// Walks through three steps in one go: the wanted file exists, only the English one exists, and no
// file exists. The two files hold different keys on purpose, so that a text shows which file it
// came from.
void LanguageTest::selectsFileAndFallsBack()
{
    QTemporaryDir dir;
    const QString folder = dir.filePath(QStringLiteral("Language"));
    QDir().mkpath(folder);
    WriteFile(folder + QStringLiteral("/english.ini"), "[String]\nIDS_WIZARD_MSG4=English abort\n");
    WriteFile(folder + QStringLiteral("/german.ini"), "[String]\nIDS_WIZARD_MSG5=Beenden?\n");

    // The call returns the chosen path and also loads that file as the current table, which the
    // lookups after it use.
    QCOMPARE(SelectLanguageFile(7, {folder}), folder + QStringLiteral("/german.ini"));
    QCOMPARE(LoadLangQString("IDS_WIZARD_MSG5", QStringLiteral("Close?")), QStringLiteral("Beenden?"));
    // A German file without the key shows the English built-in text, not english.ini's.
    QCOMPARE(LoadLangQString("IDS_WIZARD_MSG4", QStringLiteral("Abort current operation?")),
             QStringLiteral("Abort current operation?"));

    // A second selection replaces the table. The key that gave its default under the German file
    // now gives the text of `english.ini`.
    QCOMPARE(SelectLanguageFile(12, {folder}), folder + QStringLiteral("/english.ini"));   // no french.ini
    QCOMPARE(LoadLangQString("IDS_WIZARD_MSG4", QStringLiteral("x")), QStringLiteral("English abort"));

    // No file at all: the fallback path, and every text its default.
    QTemporaryDir empty;
    // The returned path is where `english.ini` would be in the folder, although nothing exists
    // there. A caller can't take the result as proof that the file exists.
    QCOMPARE(SelectLanguageFile(7, {empty.path()}), empty.filePath(QStringLiteral("english.ini")));
    QCOMPARE(LoadLangQString("IDS_WIZARD_MSG5", QStringLiteral("Close?")), QStringLiteral("Close?"));
}

// Depends on the environment the test is started with. The first comparison stops the slot under
// another locale, before the file checks can fail for a reason that is harder to see.
void LanguageTest::systemLanguageFollowsLocale()
{
    // The test runs with LC_ALL=fr_FR.UTF-8.
    QCOMPARE(SystemLanguageId(), int(LANG_FRENCH));
    QTemporaryDir dir;
    WriteFile(dir.filePath(QStringLiteral("french.ini")), "[String]\nIDS_MENU_BUTTON=Menu (fr)\n");
    // The value -1 stands for no explicit choice, so the file follows `SystemLanguageId`.
    QCOMPARE(SelectLanguageFile(-1, {dir.path()}), dir.filePath(QStringLiteral("french.ini")));
    // An explicit setting wins over the system language.
    WriteFile(dir.filePath(QStringLiteral("spanish.ini")), "[String]\nIDS_MENU_BUTTON=Menú\n");
    // Both files are in the folder now, so only the number 10 can decide for the Spanish one.
    QCOMPARE(SelectLanguageFile(10, {dir.path()}), dir.filePath(QStringLiteral("spanish.ini")));
}

// The folders are tried in the order of the list, the current directory ahead of the program's.
void LanguageTest::looksInProgramFolderWhenCurrentHasNone()
{
    QTemporaryDir current;
    QTemporaryDir program;
    WriteFile(program.filePath(QStringLiteral("german.ini")), "[String]\nIDS_MENU_BUTTON=Menü...\n");
    QCOMPARE(SelectLanguageFile(7, {current.path(), program.path()}), program.filePath(QStringLiteral("german.ini")));
    // A current directory that has the files wins.
    WriteFile(current.filePath(QStringLiteral("english.ini")), "[String]\n");
    // The folder is settled before the language: `current` has only `english.ini`, yet it beats
    // the `german.ini` in `program`, even though German (7) was asked for. Files of two folders
    // are not mixed.
    QCOMPARE(SelectLanguageFile(7, {current.path(), program.path()}), current.filePath(QStringLiteral("english.ini")));
}

void LanguageTest::lookupRules()
{
    QTemporaryDir dir;
    // After C++ has resolved its own escapes, the file holds `first\nsecond` with a real
    // backslash, and `a\\nb` with two of them. The short `\n` between the entries are true line
    // ends.
    WriteFile(dir.filePath(QStringLiteral("english.ini")),
              "[String]\nIDS_TWO=first\\nsecond\nIDS_EMPTY=\nIDS_ESCAPED=a\\\\nb\nIDD500_7=raw\\ntext\n");
    SelectLanguageFile(9, {dir.path()});
    QCOMPARE(LoadLangQString("IDS_TWO", QStringLiteral("d")), QStringLiteral("first\nsecond"));
    QCOMPARE(LoadLangQString("ids_two", QStringLiteral("d")), QStringLiteral("first\nsecond"));
    // An empty entry in the file wins over the default, so a translator can blank a text on
    // purpose. Only a key that is absent brings the default.
    QCOMPARE(LoadLangQString("IDS_EMPTY", QStringLiteral("default")), QString());
    QCOMPARE(LoadLangQString("IDS_MISSING", QStringLiteral("default")), QStringLiteral("default"));
    // Left to right, without rescanning: "a\\nb" keeps the first backslash.
    QCOMPARE(LoadLangQString("IDS_ESCAPED", QStringLiteral("d")), QStringLiteral("a\\\nb"));
    // The limit of 999 characters holds for defaults too, not just for values read from a file:
    // 1500 go in, 999 come out.
    QCOMPARE(LoadLangQString("IDS_MISSING", QString(1500, u'z')), QString(999, u'z'));
    // The engine's lookups see the same table.
    QCOMPARE(LoadLangString("IDS_TWO", "d"), std::string("first\nsecond"));
    QCOMPARE(LoadLangString("IDS_EMPTY", "default"), std::string());
    QCOMPARE(LoadLangString("IDS_MISSING", "default"), std::string("default"));
}

// Texts are found by the dialog number: `IDD500_Title` for the caption and `IDD500_` plus the
// control's number for the rest. The controls below cover a changed, an empty, an absent, a
// nested, a shared and a missing number.
void LanguageTest::translateDialogRules()
{
    QTemporaryDir dir;
    WriteFile(dir.filePath(QStringLiteral("english.ini")),
              "[String]\n"
              "IDD500_Title=New caption\n"
              "IDD500_1001=Two\\nwords\n"
              "IDD500_1002=\n"
              "IDD500_1004=Frame title\n"
              "IDD500_1005=Inside the frame\n"
              "IDD500_-1=Unnumbered\n"
              "IDD501_Title=Page title\n");
    SelectLanguageFile(9, {dir.path()});

    // The dialog lives on the stack and owns the controls created with it as parent, so the plain
    // `new` calls need no `delete`.
    QWidget dialog;
    dialog.setWindowTitle(QStringLiteral("Old caption"));
    auto* two = new QLabel(QStringLiteral("old"), &dialog);
    SetControlId(two, 1001);
    auto* empty = new QLabel(QStringLiteral("kept when empty"), &dialog);
    // Its entry exists but is empty, and the old text must stay. This is the opposite of
    // `LoadLangQString`, where an empty entry replaces the default.
    SetControlId(empty, 1002);
    auto* absent = new QCheckBox(QStringLiteral("kept when absent"), &dialog);
    SetControlId(absent, 1003);
    auto* frame = new QGroupBox(QStringLiteral("old frame"), &dialog);
    SetControlId(frame, 1004);
    // The parent is the group box, not the dialog, so this one is reached only if the search goes
    // below the direct children.
    auto* inside = new QLabel(QStringLiteral("old inside"), frame);
    SetControlId(inside, 1005);
    auto* unnumbered1 = new QLabel(QStringLiteral("a"), &dialog);
    auto* unnumbered2 = new QLabel(QStringLiteral("b"), &dialog);
    // Several controls may share the number -1, and every one of them gets the text; stopping at
    // the first match would leave the second unchanged.
    SetControlId(unnumbered1, -1);
    SetControlId(unnumbered2, -1);
    // No `SetControlId` call for this label, so it must be told apart from the ones numbered -1
    // and keep its text.
    auto* notAControl = new QLabel(QStringLiteral("no number"), &dialog);

    TranslateDialog(&dialog, 500);
    QCOMPARE(dialog.windowTitle(), QStringLiteral("New caption"));
    QCOMPARE(two->text(), QStringLiteral("Two\\nwords"));   // no escape in dialog texts
    QCOMPARE(empty->text(), QStringLiteral("kept when empty"));
    QCOMPARE(absent->text(), QStringLiteral("kept when absent"));
    QCOMPARE(frame->title(), QStringLiteral("Frame title"));
    QCOMPARE(inside->text(), QStringLiteral("Inside the frame"));
    QCOMPARE(unnumbered1->text(), QStringLiteral("Unnumbered"));
    QCOMPARE(unnumbered2->text(), QStringLiteral("Unnumbered"));
    QCOMPARE(notAControl->text(), QStringLiteral("no number"));

    // A wizard page shows its `title`, not a window title, so `IDD501_Title` has to go there.
    QWizardPage page;
    page.setTitle(QStringLiteral("old"));
    TranslateDialog(&page, 501);
    QCOMPARE(page.title(), QStringLiteral("Page title"));
}

void LanguageTest::shippedFilesAreComplete()
{
    // Every key the program looks up, in every shipped file, with its placeholders.
    const QString folder = QStringLiteral(SNAPMEND_LANGUAGE_DIR);
    // English is the reference: it is checked against the list of keys, and the other files are
    // then checked against it.
    const ProfileSection english = ReadProfileSection(folder + QStringLiteral("/english.ini"), QStringLiteral("String"));
    // The keys must stand here exactly as the files spell them, `PROERITIES` and `PHYSICAAL`
    // included; changing the spelling in one place alone breaks the match. They are upper case, as
    // in `IDD100_TITLE`, because the section keeps its keys that way whatever the file has.
    const QStringList required = {
        "IDS_FILE_PROERITIES_STATUS_EXIST", "IDS_FILE_PROERITIES_STATUS_EXCELLENT", "IDS_FILE_PROERITIES_STATUS_GOOD",
        "IDS_FILE_PROERITIES_STATUS_POOR", "IDS_FILE_PROERITIES_STATUS_DAMAGED", "IDS_FILE_OVERWRITE", "IDS_FILE_PROERITIES_BYTES", "IDS_FILE_PROERITIES_SHEET",
        "IDS_PAGE1_HEADERTITLE", "IDS_PAGE1_HEADERSUBTITLE", "IDS_PAGE1_HARD_DISK", "IDS_PAGE1_REMOVEABLE_DISK",
        "IDS_PAGE1_PHYSICAAL", "IDS_PAGE1_2_HEADERTITLE", "IDS_PAGE1_2_HEADERSUBTITLE", "IDS_PAGE1_2_COMMON_PIC",
        "IDS_PAGE1_2_RAW_PIC", "IDS_PAGE1_2_MULTI_MEDIA_PIC", "IDS_PAGE2_HEADERTITLE", "IDS_PAGE2_HEADERSUBTITLE",
        "IDS_MENU_PREVIEW", "IDS_MENU_FILE_PROPERTIES", "IDS_MENU_SELECT_ALL", "IDS_MENU_DESELECT_ALL",
        "IDS_PAGE3_HEADERTITLE", "IDS_PAGE3_HEADERSUBTITLE", "IDS_PAGE3_BROWSE_BUTTON", "IDS_PAGE4_HEADERTITLE",
        "IDS_PAGE4_HEADERSUBTITLE", "IDS_RECOVERY_COMPLETE", "IDS_RECOVERY_KEPT", "IDS_RECOVERY_NOT_SAVED",
        "IDS_FILE_NOT_REGULAR", "IDS_ENTRY_LINK", "IDS_ENTRY_FOLDER", "IDS_ENTRY_PIPE", "IDS_ENTRY_DEVICE",
        "IDS_ENTRY_SOCKET", "IDS_ENTRY_OTHER", "IDS_WIZARD_MSG1", "IDS_WIZARD_MSG2", "IDS_WIZARD_MSG3",
        "IDS_WIZARD_MSG4", "IDS_WIZARD_MSG5", "IDS_WIZARD_MSG6", "IDS_WIZARD_MSG7", "IDS_WIZARD_MSG8",
        "IDS_FILE_SAVE_FAILED", "IDS_MENU_BUTTON", "IDS_MENU_UPDATE",
        "ID_HELP_FINDER", "ID_APP_ABOUT", "IDS_OK", "IDS_YES", "IDS_NO", "IDS_YESTOALL",
        "IDS_PAGE1_DISK_IMAGES", "IDS_PAGE1_ADD_IMAGE", "IDS_PAGE1_NO_DEVICES", "IDS_PAGE1_NO_DEVICES_NO_UDISKS",
        "IDS_PAGE1_NOT_ALLOWED", "IDS_PAGE1_DEVICE_IN_USE", "IDS_PAGE1_OPEN_FAILED", "IDS_PAGE2_DEVICE_REMOVED", "IDS_MEDIA_PREVIEW_CANNOT_PLAY",
        "IDS_PAGE2_SHOWN_OF_FOUND", "IDS_FILTER_ALL_TYPES", "IDS_SORT_DATE_TAKEN", "IDS_STATUS_CARVED",
        "IDD100_TITLE", "IDD109_1008", "IDD106_1005", "IDD154_1031", "IDD108_1049", "IDD107_1009", "IDD110_1046",
        "IDD111_1011", "IDD150_65535", "IDD152_1059"};
    for (const QString& key : required)
        QVERIFY2(english.contains(key), qPrintable(QStringLiteral("english.ini lacks ") + key));

    // Only `%d` and `%s` are compared; other format forms would pass unnoticed.
    static const QRegularExpression placeholder(QStringLiteral("%[ds]"));
    for (const char* name : {"german.ini", "spanish.ini", "french.ini"}) {
        const ProfileSection translated =
            ReadProfileSection(folder + QLatin1Char('/') + QLatin1String(name), QStringLiteral("String"));
        for (auto it = english.cbegin(); it != english.cend(); ++it) {
            const QString where = QLatin1String(name) + QLatin1Char(' ') + it.key();
            QVERIFY2(translated.contains(it.key()), qPrintable(where + QStringLiteral(" is missing")));
            // An empty entry would show as a blank text, since it counts as found and keeps the
            // default away.
            QVERIFY2(!translated.value(it.key()).isEmpty(), qPrintable(where + QStringLiteral(" is empty")));
            // The lists keep the order in which the placeholders stand, because arguments are
            // filled in by position. With "%s" and then "%d" in English, a translation that swaps
            // them fails, although it has the same two.
            QStringList wanted, found;
            for (const auto& m : placeholder.globalMatch(it.value())) wanted << m.captured();
            for (const auto& m : placeholder.globalMatch(translated.value(it.key()))) found << m.captured();
            QVERIFY2(wanted == found, qPrintable(where + QStringLiteral(" changes the placeholders")));
        }
        // All English keys are known to be present by now, so equal sizes mean that the
        // translation has no extra key, such as a misspelt one.
        QCOMPARE(translated.size(), english.size());
    }
}

// Supplies `main` with the application object that the widgets in `translateDialogRules` need. The
// moc file is included below because the `Q_OBJECT` class is defined in this source file and not
// in a header.
QTEST_MAIN(LanguageTest)
#include "LanguageTest.moc"
