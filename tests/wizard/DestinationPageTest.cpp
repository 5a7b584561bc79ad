// The destination page as a new user meets it: the default is the desktop's documents
// folder, which often does not exist yet (it is created when the save starts), and a
// folder that cannot be created or written is refused on the destination page, with its
// path, before anything is saved. An error while saving names the file and the folder.
#include "WizardTestSupport.h"

#include "app/MessageBox.h"
#include "app/SnapmendApp.h"
#include "wizard/RecoveryWizard.h"
#include "wizard/Step2Page.h"
#include "wizard/Step3Page.h"
#include "wizard/Step4Page.h"
#include "wizard/TaskThread.h"
#include "wizard/Wizard.h"

#include <QDir>
#include <QFile>
#include <QLabel>
#include <QScopeGuard>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <QTest>

#include <cerrno>
#include <csignal>
#include <cstring>
#include <sys/resource.h>
#include <unistd.h>

// Drives the recovery wizard from the scan of a small FAT card image to the saved files and checks
// the folder, the message boxes and the file counts on the way. The card and a folder that refuses
// files are built once and shared, while the application object and the message box recorder are
// new for each test and data row. Tests call NewHome() before they create a wizard, because the
// default destination follows from the environment. Scanning and saving finish asynchronously, so
// results are looked at only after the page's m_bTaskDone is set.
class DestinationPageTest : public QObject {
    Q_OBJECT

private slots:
    void initTestCase();
    void cleanupTestCase();
    void init();
    void cleanup();
    void defaultIsTheDesktopsDocumentsFolder_data();
    void defaultIsTheDesktopsDocumentsFolder();
    void missingDefaultFolderIsCreatedThenSaved();
    void unusableFolderIsRefusedBeforeSaving_data();
    void unusableFolderIsRefusedBeforeSaving();
    void saveErrorNamesTheFileAndTheFolder();

private:
    // A new wizard on the scan page with every find selected.
    std::unique_ptr<CWizard> WizardWithFindsSelected();
    QString NewHome();

    // Holds the card, the homes and the destinations; it is deleted with this object, so a volume
    // mounted inside it has to be unmounted first, in cleanupTestCase().
    QTemporaryDir m_dir;
    QString m_card;
    int m_nPictures = 0;
    // A folder that exists but takes no files, on a volume mounted read-only (as root,
    // whom no rights stop) or without write rights (as anyone else).
    QString m_readOnly;
    // Set only once the mount has succeeded; it tells cleanupTestCase() whether to unmount or to
    // give the write permission back.
    bool m_bMounted = false;
    int m_nHomes = 0;
    QByteArray m_originalHome;
    std::unique_ptr<CSnapmendApp> m_app;
    std::unique_ptr<CMessageBoxRecorder> m_boxes;
};

void DestinationPageTest::initTestCase()
{
    QVERIFY(m_dir.isValid());
    m_originalHome = qgetenv("HOME");
    m_card = m_dir.filePath(QStringLiteral("card.img"));
    const QList<CardPicture> pictures = {
        {QStringLiteral("DCIM/A.JPG"), QStringLiteral("320x240"), QStringLiteral("plasma:fractal")},
        {QStringLiteral("DCIM/B.JPG"), QStringLiteral("200x150"), QStringLiteral("gradient:green-white"), true},
    };
    m_nPictures = int(pictures.size());
    QString log;
    QVERIFY2(MakeFatImage(m_card, 16384, pictures, m_dir.filePath(QStringLiteral("originals")), &log),
             qPrintable(log));

    m_readOnly = m_dir.filePath(QStringLiteral("read-only"));
    QVERIFY(QDir().mkpath(m_readOnly));
    // Permission bits do not stop root from writing, so root gets a file system mounted read-only
    // instead. The two ways fail with different errors, EROFS for root and EACCES for others, and
    // the expected reasons further down depend on that.
    if (geteuid() == 0) {
        const QString volume = m_dir.filePath(QStringLiteral("volume.ntfs"));
        QFile file(volume);
        QVERIFY(file.open(QIODevice::WriteOnly) && file.resize(8 * 1024 * 1024));
        file.close();
        QVERIFY2(RunTool(QStringLiteral("mkntfs"), {QStringLiteral("-F"), QStringLiteral("-Q"), QStringLiteral("-q"), volume}, &log),
                 qPrintable(log));
        QVERIFY2(RunTool(QStringLiteral("ntfs-3g"), {QStringLiteral("-o"), QStringLiteral("ro"), volume, m_readOnly}, &log),
                 qPrintable(QStringLiteral("a read-only FUSE mount is needed (ntfs-3g, /dev/fuse): ") + log));
        m_bMounted = true;
    } else {
        // Read and execute still let the owner list and enter the folder; without write no entry
        // can be created in it.
        QVERIFY(QFile::setPermissions(m_readOnly, QFile::ReadOwner | QFile::ExeOwner));
    }
    // Proves the set-up before any test relies on it: were the folder writable, the refusal rows
    // would fail for a misleading reason.
    QVERIFY(::access(QFile::encodeName(m_readOnly).constData(), W_OK) != 0);
}

// Undoes whichever branch initTestCase() took, so that the temporary folder can be removed, then
// restores the HOME that NewHome() replaced.
void DestinationPageTest::cleanupTestCase()
{
    if (m_bMounted)
        QVERIFY(RunTool(QStringLiteral("fusermount3"), {QStringLiteral("-u"), m_readOnly}));
    else
        QFile::setPermissions(m_readOnly, QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
    qputenv("HOME", m_originalHome);
}

void DestinationPageTest::init()
{
    m_app = std::make_unique<CSnapmendApp>();
    QString error;
    QVERIFY2(m_app->AddDiskImage(m_card, &error), qPrintable(error));
    // Answers each box with IDOK and keeps its text and style, so no box waits for a user and
    // tests can compare what was shown.
    m_boxes = std::make_unique<CMessageBoxRecorder>([](const QString&, uint32_t) { return IDOK; });
}

void DestinationPageTest::cleanup()
{
    // Reverse order of init(). The wizard is a local of the test function and is already destroyed
    // here.
    m_boxes.reset();
    m_app.reset();
    qunsetenv("XDG_CONFIG_HOME");
    // A task still running would carry over into the next test, which starts with another
    // application object.
    QVERIFY(!g_hTaskThread.IsRunning());
}

// A home folder of a new account: nothing in it, no documents folder.
QString DestinationPageTest::NewHome()
{
    // The counter gives every call its own folder (home1, home2, ...), so a Documents folder
    // created by one test cannot exist already in the next.
    const QString home = m_dir.filePath(QStringLiteral("home%1").arg(++m_nHomes));
    QDir().mkpath(home);
    qputenv("HOME", QFile::encodeName(home));
    // Set along with HOME because an inherited XDG_CONFIG_HOME would take precedence over
    // ~/.config, and the user-dirs.dirs of the real account would decide the default.
    qputenv("XDG_CONFIG_HOME", QFile::encodeName(home + QStringLiteral("/.config")));
    return home;
}

std::unique_ptr<CWizard> DestinationPageTest::WizardWithFindsSelected()
{
    std::unique_ptr<CWizard> wizard = CreateRecoveryWizard();
    wizard->show();
    while (wizard->currentId() < PAGE_SCAN)
        wizard->next();
    // A timeout gives a null pointer, which callers check with QVERIFY; that macro returns without
    // a value and so cannot be used in this function.
    if (!WaitUntil([&] { return wizard->ScanPage()->m_bTaskDone.load(); }))
        return nullptr;
    // Delivers what is still queued for the page before the finds are selected.
    QCoreApplication::processEvents();
    wizard->ScanPage()->OnSelectAll();
    return wizard;
}

void DestinationPageTest::defaultIsTheDesktopsDocumentsFolder_data()
{
    QTest::addColumn<QString>("userDirs");   // the desktop's user-dirs.dirs, if any
    QTest::addColumn<QString>("expected");   // below the home folder
    QTest::newRow("no user folders set up") << QString() << QStringLiteral("Documents");
    QTest::newRow("a German desktop") << QStringLiteral("XDG_DOCUMENTS_DIR=\"$HOME/Dokumente\"\n")
                                      << QStringLiteral("Dokumente");
}

void DestinationPageTest::defaultIsTheDesktopsDocumentsFolder()
{
    QFETCH(QString, userDirs);
    QFETCH(QString, expected);
    const QString home = NewHome();
    // With no user-dirs.dirs Qt falls back to "Documents". With the German row it expands $HOME
    // itself, so the page should show <home>/Dokumente/.
    if (!userDirs.isEmpty()) {
        QDir().mkpath(home + QStringLiteral("/.config"));
        QFile file(home + QStringLiteral("/.config/user-dirs.dirs"));
        QVERIFY(file.open(QIODevice::WriteOnly));
        file.write(userDirs.toUtf8());
    }
    auto wizard = CreateRecoveryWizard();
    CStep3Page* page = wizard->DestinationPage();
    QCOMPARE(page->m_strFolder, home + QLatin1Char('/') + expected + QLatin1Char('/'));
    QCOMPARE(page->m_strFolder,
             QStandardPaths::writableLocation(QStandardPaths::DocumentsLocation) + QLatin1Char('/'));
    QVERIFY(!QFileInfo::exists(page->m_strFolder));   // nothing is made before the save
}

void DestinationPageTest::missingDefaultFolderIsCreatedThenSaved()
{
    const QString home = NewHome();
    auto wizard = WizardWithFindsSelected();
    QVERIFY(wizard);
    QCOMPARE(wizard->ScanPage()->FindCount(), m_nPictures);
    wizard->next();
    QCOMPARE(wizard->currentId(), int(PAGE_DESTINATION));
    const QString documents = home + QStringLiteral("/Documents/");
    QCOMPARE(wizard->DestinationPage()->m_strFolder, documents);
    QCOMPARE(wizard->DestinationPage()->PathText()->text(), documents);
    QVERIFY(!QFileInfo::exists(documents));

    // Leaving the destination page is what creates the folder and starts the save.
    wizard->next();
    QCOMPARE(wizard->currentId(), int(PAGE_SAVE));
    QVERIFY(WaitUntil([&] { return wizard->SavePage()->m_bTaskDone.load(); }));
    // Checked before the counts, so that a failed save reports the text of its box and not just a
    // wrong number.
    QVERIFY2(m_boxes->texts.isEmpty(), qPrintable(m_boxes->texts.join(QLatin1Char('\n'))));
    QCOMPARE(wizard->SavePage()->m_nSaved.load(), m_nPictures);
    QCOMPARE(FilesBelow(documents).size(), m_nPictures);
}

void DestinationPageTest::unusableFolderIsRefusedBeforeSaving_data()
{
    QTest::addColumn<QString>("folder");    // below the test folder
    QTest::addColumn<QString>("message");   // with %1 for the folder's path
    QTest::addColumn<QString>("reason");
    const QString cannotCreate = QStringLiteral("The folder '%1' cannot be created:\n%2\nPlease select another location.");
    const QString cannotWrite = QStringLiteral("Pictures cannot be saved in the folder '%1':\n%2\nPlease select another location.");
    const bool root = geteuid() == 0;
    QTest::newRow("a read-only folder") << QStringLiteral("read-only") << cannotWrite
                                        << QString::fromLocal8Bit(std::strerror(root ? EROFS : EACCES));
    QTest::newRow("missing, inside a read-only folder") << QStringLiteral("read-only/Pictures/Recovered") << cannotCreate
                                                        << QString::fromLocal8Bit(std::strerror(root ? EROFS : EACCES));
    // card.img is a regular file, so nothing can be created below it: ENOTDIR. The next row names
    // the file itself and expects the same reason and the "cannot be created" text.
    QTest::newRow("below a file") << QStringLiteral("card.img/Recovered") << cannotCreate
                                  << QString::fromLocal8Bit(std::strerror(ENOTDIR));
    QTest::newRow("a file") << QStringLiteral("card.img") << cannotCreate << QString::fromLocal8Bit(std::strerror(ENOTDIR));
}

void DestinationPageTest::unusableFolderIsRefusedBeforeSaving()
{
    QFETCH(QString, folder);
    QFETCH(QString, message);
    QFETCH(QString, reason);
    NewHome();
    auto wizard = WizardWithFindsSelected();
    QVERIFY(wizard);
    wizard->next();
    const QString path = m_dir.filePath(folder);
    wizard->DestinationPage()->SetFolder(path);

    wizard->next();
    QCOMPARE(wizard->currentId(), int(PAGE_DESTINATION));
    // Exactly one box. The two-argument arg() fills %1 and %2 in a single pass, so a percent sign
    // in the path is not taken for a placeholder.
    QCOMPARE(m_boxes->texts, QStringList{message.arg(path, reason)});
    QCOMPARE(m_boxes->styles.value(0), uint32_t(MB_OK | MB_ICONEXCLAMATION));
    QVERIFY(!g_hTaskThread.IsRunning());
    QCOMPARE(wizard->SavePage()->m_nSaved.load(), 0);

    // Another folder, and the save goes ahead.
    const QString other = m_dir.filePath(QStringLiteral("elsewhere/%1").arg(QTest::currentDataTag()));
    // The folder is named after the data row, so the count below covers this row's files only.
    wizard->DestinationPage()->SetFolder(other);
    wizard->next();
    QCOMPARE(wizard->currentId(), int(PAGE_SAVE));
    QVERIFY(WaitUntil([&] { return wizard->SavePage()->m_bTaskDone.load(); }));
    // Still the one box from the refusal: the second attempt added none.
    QCOMPARE(m_boxes->texts.size(), 1);
    QCOMPARE(FilesBelow(other).size(), m_nPictures);
}

void DestinationPageTest::saveErrorNamesTheFileAndTheFolder()
{
    NewHome();
    auto wizard = WizardWithFindsSelected();
    QVERIFY(wizard);
    wizard->next();
    const QString folder = m_dir.filePath(QStringLiteral("small-disk"));
    wizard->DestinationPage()->SetFolder(folder);

    // The disk takes no more than 1 KB of a file, as a nearly full one would.
    std::signal(SIGXFSZ, SIG_IGN);
    rlimit original {};
    QCOMPARE(getrlimit(RLIMIT_FSIZE, &original), 0);
    rlimit limited = original;
    // Only the soft limit is lowered, since an unprivileged process could not raise a lowered hard
    // limit again. Writing past the limit raises SIGXFSZ, which ends the process by default; with
    // the signal ignored, the write fails with EFBIG, the reason expected in the box.
    limited.rlim_cur = 1024;
    QCOMPARE(setrlimit(RLIMIT_FSIZE, &limited), 0);
    // The limit holds for the whole process, and a failing check returns early, so the guard lifts
    // it on that path too.
    auto restore = qScopeGuard([&] { setrlimit(RLIMIT_FSIZE, &original); });
    wizard->next();
    QVERIFY(WaitUntil([&] { return wizard->SavePage()->m_bTaskDone.load(); }));
    // From here the limit is restored by hand, so that the result can be checked.
    restore.dismiss();
    QCOMPARE(setrlimit(RLIMIT_FSIZE, &original), 0);

    // The card's first picture, saved in its own folder below the destination.
    QCOMPARE(m_boxes->texts,
             QStringList{QStringLiteral("The file 'A.JPG' could not be saved in the folder '%1/DCIM':\n%2")
                             .arg(folder, QString::fromLocal8Bit(std::strerror(EFBIG)))});
    // An error during the save carries the error icon, unlike the exclamation mark of a refused
    // folder.
    QCOMPARE(m_boxes->styles.value(0), uint32_t(MB_OK | MB_ICONERROR));
}

QTEST_MAIN(DestinationPageTest)
#include "DestinationPageTest.moc"
