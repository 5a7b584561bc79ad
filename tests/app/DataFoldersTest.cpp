// Where the program finds its language files and help: the current directory first, then
// the program's own folder, then the installed data folder beside it (../share/snapmend).
#include "app/DataFolders.h"
#include "app/Language.h"
#include "app/Programs.h"

#include <QDir>
#include <QFile>
#include <QTemporaryDir>
#include <QTest>

namespace {

// Creates missing parent folders and replaces an existing file. The bytes are flushed when `file`
// is closed on return, so the caller can read them at once. A failing QVERIFY marks the running
// test as failed but returns only from this helper; the caller goes on.
void WriteFile(const QString& path, const QByteArray& bytes)
{
    QVERIFY(QDir().mkpath(QFileInfo(path).absolutePath()));
    QFile file(path);
    QVERIFY(file.open(QIODevice::WriteOnly | QIODevice::Truncate));
    file.write(bytes);
}

// Restores the current directory when a test changed it.
class CCurrentDirectory {
public:
    // The initialiser saves the old folder before the body changes it; the other way round, the
    // destructor would restore the new one.
    explicit CCurrentDirectory(const QString& path) : m_strPrevious(QDir::currentPath()) { QDir::setCurrent(path); }
    // Runs also when a failed QCOMPARE leaves the test early, so later tests do not inherit the
    // folder.
    ~CCurrentDirectory() { QDir::setCurrent(m_strPrevious); }

private:
    QString m_strPrevious;
};

} // namespace

// Tests the search in two steps: first the candidate list as plain text, for which no folder has
// to exist, then the lookup of a real file among such candidates, and last the language and help
// functions that build on both.
class DataFoldersTest : public QObject {
    Q_OBJECT

private slots:
    void candidatesInOrder();
    void installedFolderIsTheConfiguredOne();
    void firstFolderHoldingTheFileWins_data();
    void firstFolderHoldingTheFileWins();
    void languageAndHelpFollowTheSameRule();
};

void DataFoldersTest::candidatesInOrder()
{
    QCOMPARE(DataFolderCandidates(QStringLiteral("Language"), QStringLiteral("/home/ann/Pictures"), QStringLiteral("/usr/bin")),
             (QStringList{QStringLiteral("/home/ann/Pictures/Language"), QStringLiteral("/usr/bin/Language"),
                          QStringLiteral("/usr/share/snapmend/Language")}));
    // Another prefix shows that the installed folder is derived from the program's own:
    // /opt/tarvex/bin leads to /opt/tarvex/share/snapmend, not to /usr/share.
    QCOMPARE(DataFolderCandidates(QStringLiteral("Help"), QStringLiteral("/tmp"), QStringLiteral("/opt/tarvex/bin")),
             (QStringList{QStringLiteral("/tmp/Help"), QStringLiteral("/opt/tarvex/bin/Help"),
                          QStringLiteral("/opt/tarvex/share/snapmend/Help")}));
    // Without a known program folder only the current directory is left.
    QCOMPARE(DataFolderCandidates(QStringLiteral("Help"), QStringLiteral("/tmp"), QString()),
             QStringList{QStringLiteral("/tmp/Help")});
}

void DataFoldersTest::installedFolderIsTheConfiguredOne()
{
    // The expected value is a macro defined outside this source; it has to be a string literal,
    // since QStringLiteral takes nothing else.
    QCOMPARE(InstalledDataFolderFromProgram(), QStringLiteral(EXPECTED_DATA_FROM_PROGRAM));
}

void DataFoldersTest::firstFolderHoldingTheFileWins_data()
{
    QTest::addColumn<bool>("inCurrent");
    QTest::addColumn<bool>("inProgram");
    QTest::addColumn<bool>("inInstalled");
    QTest::addColumn<QString>("expected");   // which folder's file is found, or "" for none
    QTest::newRow("all three") << true << true << true << "current";
    QTest::newRow("program and installed") << false << true << true << "program";
    QTest::newRow("installed only (a desktop launch)") << false << false << true << "installed";
    QTest::newRow("current and installed") << true << false << true << "current";
    QTest::newRow("none") << false << false << false << "";
}

void DataFoldersTest::firstFolderHoldingTheFileWins()
{
    QFETCH(bool, inCurrent);
    QFETCH(bool, inProgram);
    QFETCH(bool, inInstalled);
    QFETCH(QString, expected);

    QTemporaryDir root;
    const QString current = root.filePath(QStringLiteral("work"));
    // The two folders copy an installed layout, bin beside share/snapmend, since the candidates
    // reach the installed folder only by way of the program folder.
    const QString program = root.filePath(QStringLiteral("prefix/bin"));
    const QString installed = root.filePath(QStringLiteral("prefix/share/snapmend"));
    QVERIFY(QDir().mkpath(current) && QDir().mkpath(program) && QDir().mkpath(installed));
    const QMap<QString, QString> folders{{QStringLiteral("current"), current},
                                         {QStringLiteral("program"), program},
                                         {QStringLiteral("installed"), installed}};
    for (auto [where, present] : {std::pair{QStringLiteral("current"), inCurrent},
                                  std::pair{QStringLiteral("program"), inProgram},
                                  std::pair{QStringLiteral("installed"), inInstalled}}) {
        const QString help = folders[where] + QStringLiteral("/Help/index.html");
        if (present)
            WriteFile(help, "<html></html>");
        else
            QVERIFY(QDir().mkpath(help));   // a folder of that name is not the file
    }

    // `installed` is not passed in: its rows pass only when the function derives that same path
    // from `program`.
    const QStringList candidates = DataFolderCandidates(QStringLiteral("Help"), current, program);
    const QString found = FindDataFile(candidates, QStringLiteral("index.html"));
    // With "installed" expected, the result must be prefix/share/snapmend/Help/index.html below
    // the temporary root; with nothing expected, it must be an empty string.
    QCOMPARE(found, expected.isEmpty() ? QString() : QDir::cleanPath(folders[expected] + QStringLiteral("/Help/index.html")));
}

void DataFoldersTest::languageAndHelpFollowTheSameRule()
{
    QTemporaryDir current;
    WriteFile(current.filePath(QStringLiteral("Language/german.ini")), "[String]\nIDS_MENU_BUTTON=Menü...\n");
    WriteFile(current.filePath(QStringLiteral("Help/index.html")), "<html></html>");
    // Declared after the temporary folder and so destroyed before it: the process has left the
    // folder by the time it is removed.
    CCurrentDirectory inside(current.path());

    const QString programDir = QCoreApplication::applicationDirPath();
    QCOMPARE(LanguageFolders(), DataFolderCandidates(QStringLiteral("Language"), QDir::currentPath(), programDir));
    // The expected path starts from QDir::currentPath() and not from current.path(), as the two
    // can differ in spelling when the temporary folder is reached through a symbolic link.
    QCOMPARE(SelectLanguageFile(LANG_GERMAN), QDir(QDir::currentPath()).filePath(QStringLiteral("Language/german.ini")));
    // LoadLangQString is given no language, so it depends on the selection just made. The fallback
    // "Menu..." differs from the text in the file, so a failed lookup cannot pass, and the ü shows
    // that the file's bytes are decoded properly.
    QCOMPARE(LoadLangQString("IDS_MENU_BUTTON", QStringLiteral("Menu...")), QStringLiteral("Menü..."));
    QCOMPARE(HelpTopicsFile(), QDir(QDir::currentPath()).filePath(QStringLiteral("Help/index.html")));
}

// QTEST_MAIN creates the application object before the tests run; applicationDirPath() needs it.
QTEST_MAIN(DataFoldersTest)
#include "DataFoldersTest.moc"
