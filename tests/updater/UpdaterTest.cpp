// Upkeeper against a real HTTP server on 127.0.0.1: the window's states, the update of
// the program folder, the signature check, refused names, and closing a running Snapmend.
#include "TestHttpServer.h"
#include "UpdateTestKit.h"

#include "update/UpdateHelper.h"
#include "updater/CommandLine.h"
#include "updater/FileNames.h"
#include "updater/ProcessFinder.h"
#include "updater/UpdaterDlg.h"

#include <QApplication>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QJsonObject>
#include <QLabel>
#include <QPushButton>
#include <QTimer>
#include <QProcess>
#include <QTemporaryDir>
#include <QtTest>

#include <unistd.h>

namespace {

// Path below the server's root, used for writing the list and, with ".sig" added, its signature.
// Requests for the list arrive spelled with doubled slashes instead, as the routes in
// refusedLists() show, so this constant cannot be handed to Requested() or SetRoute() for the
// list.
const QString kListFile = QStringLiteral("update_v1/snapmend_update.ini");

// Short waits keep the tests of unreachable or silent servers from lasting long. Fields not set
// here keep the defaults of HttpTimeouts.
HttpTimeouts QuickTimeouts()
{
    HttpTimeouts t;
    t.nConnectMs = 2000;
    t.nRetryDelayMs = 100;
    t.nStallMs = 2000;
    return t;
}

// Reads the link that Linux keeps in /proc to the program file of a process. The result is empty
// when there is no such link, for example because the process is gone, so callers compare with
// startsWith() or endsWith() on a text that is not empty.
QString ExePath(pid_t pid)
{
    return QFileInfo(QStringLiteral("/proc/%1/exe").arg(pid)).symLinkTarget();
}

// The window with the user's answers and the boxes recorded instead of shown, and only
// the test's own stand-in processes counted as a running Snapmend.
class CTestUpdaterDlg : public CUpdaterDlg {
public:
    // The timeouts are set here, before a test can call InitDialog(), because a quiet window
    // starts its check without waiting for a click. An empty strRunningUnder means that no process
    // counts as a running Snapmend.
    explicit CTestUpdaterDlg(bool bQuiet, QString strRunningUnder = QString())
        : CUpdaterDlg(bQuiet), m_strRunningUnder(std::move(strRunningUnder))
    {
        GetHelper().SetTimeouts(QuickTimeouts());
    }

    // The answer given to the question about closing Snapmend: true stands for OK, false for
    // Cancel. Set it before the OnAction() that starts the update.
    bool m_bAnswerOk = true;
    // These three lists grow by one entry per call of the matching override, so a test can check
    // both the text and how often the user would have been disturbed.
    QStringList m_questions;
    QStringList m_networkErrors;
    QStringList m_stopBoxes;

protected:
    // Returns at once with the prepared answer. A real box would wait for a user and OnAction()
    // would not come back to the test.
    bool AskToCloseRunningProgram(const QString& strQuestion) override
    {
        m_questions << strQuestion;
        return m_bAnswerOk;
    }
    void ShowNetworkError(const QString& strText) override { m_networkErrors << strText; }
    void ShowStopBox(const QString& strText) override { m_stopBoxes << strText; }
    // Keeps the base class's search, so the real process finder is still exercised, and then drops
    // each process whose program file lies outside the test's folder. A Snapmend that the
    // developer has open is therefore neither asked about nor ended.
    std::vector<pid_t> FindRunningProgram() override
    {
        std::vector<pid_t> mine;
        // This early return is needed: every string starts with the empty string, so the loop
        // below would otherwise accept each process found.
        if (m_strRunningUnder.isEmpty())
            return mine;
        for (const pid_t pid : CUpdaterDlg::FindRunningProgram()) {
            // The folder ends in a slash, so "/tmp/ab/snapmend" does not match the folder
            // "/tmp/a/".
            if (ExePath(pid).startsWith(m_strRunningUnder))
                mine.push_back(pid);
        }
        return mine;
    }

private:
    // Folder with a slash at its end, as CDummyProgram::Folder() gives it, or empty.
    QString m_strRunningUnder;
};

// A stand-in for a running Snapmend: a copy of sleep under the program's name.
class CDummyProgram {
public:
    // The copy is needed because a process is recognised by the name of its program file, and
    // starting /bin/sleep itself would show "sleep". Each object has its own folder, so two of
    // them can run side by side under different names.
    explicit CDummyProgram(const QString& name = QStringLiteral("snapmend"))
    {
        m_strPath = m_dir.filePath(name);
        QFile::copy(QStringLiteral("/bin/sleep"), m_strPath);
        QFile::setPermissions(m_strPath, QFileDevice::ReadOwner | QFileDevice::ExeOwner);
        // The process would end by itself after 120 seconds, which limits how long it stays behind
        // if the test program dies before the destructor runs. A test that needs it running must
        // finish within that time.
        m_process.start(m_strPath, {QStringLiteral("120")});
        // The loop after this waits at most 250 times 20 ms, which is 5 seconds, and then goes on
        // without reporting anything. If the start failed, it shows up later in the test's own
        // checks. The slash before the name makes the whole file name count, not just its ending.
        m_process.waitForStarted(10000);
        // Wait until the exec has happened and /proc shows the new program file.
        for (int i = 0; i < 250 && !ExePath(Pid()).endsWith(QLatin1Char('/') + name); ++i)
            QThread::msleep(20);
    }
    // A test may have ended the process already, so only one that QProcess still counts as running
    // is killed. Waiting afterwards lets QProcess collect the process before the members are
    // destroyed.
    ~CDummyProgram()
    {
        if (m_process.state() != QProcess::NotRunning) {
            m_process.kill();
            m_process.waitForFinished(5000);
        }
    }
    // QProcess gives 0 once it knows that no process is running, so the number is only useful
    // while the process lives or before QProcess has noticed its end.
    pid_t Pid() const { return static_cast<pid_t>(m_process.processId()); }
    // The slash at the end makes this usable as a path prefix in
    // CTestUpdaterDlg::FindRunningProgram().
    QString Folder() const { return m_dir.path() + QLatin1Char('/'); }

private:
    // Declared before m_process and so destroyed after it: the folder with the program file is
    // removed when the process object is already gone.
    QTemporaryDir m_dir;
    QString m_strPath;
    QProcess m_process;
};

} // namespace

// Qt Test runs the private slots one by one, with init() before and cleanup() after each of them
// and each data row; a slot ending in "_data" supplies the rows of its namesake. Most update tests
// take the same path: Publish() the files, PublishList() to sign a list of them,
// CheckUntilUpdate() to bring the window to "Update(&U)", then OnAction() for the update itself.
// Publishing must come before listing, because the list is filled from what was published so far.
class TestUpdater : public QObject {
    Q_OBJECT

private:
    // The new version's files as published: the file and, unless told otherwise, its
    // signature beside it.
    void Publish(const QString& relPath, const QByteArray& bytes, bool bSign = true)
    {
        // The bytes are also remembered, under the path without empty segments, for PublishList().
        // Publishing a path again replaces the served file and its signature but leaves a list
        // made earlier as it was; filesNotAsListed() depends on that.
        m_pServer->WriteFile(relPath, bytes);
        m_published[ServedPath(relPath)] = bytes;
        // With bSign false the file still gets its size and SHA-256 in the list, so the signature
        // is the one thing wrong with it.
        if (bSign)
            m_pServer->WriteFile(relPath + QLatin1String(".sig"), m_keys.Sign(bytes));
    }
    // The signed list of these FILEn lines, each followed by the size and SHA-256 of what
    // was published under its path (of nothing, for a path not published).
    void PublishList(const QByteArray& fileLines, const QByteArray& version = "1.870")
    {
        // The default version 1.870 is newer than the installed 1.860, so a list made without a
        // version leads to an offered update.
        QByteArray list = "[Snapmend]\r\nVERSION=" + version + "\r\n";
        for (const QByteArray& line : fileLines.split('\n')) {
            // Trimming takes off the CR that is left after splitting at LF, and the empty piece
            // after the last line end is skipped. An empty fileLines gives a list with just the
            // section and the version.
            const QByteArray trimmed = line.trimmed();
            if (trimmed.isEmpty())
                continue;
            list += trimmed + "\r\n";
            // A position above 4 means that something stands between "FILE" and the equals sign.
            // For "FILE1=//update_v1//german.ini" it is 5: the number is "1", the path starts at
            // 6, and ServedPath() turns it into "update_v1/german.ini", the key under which
            // Publish() stored the bytes. An unknown key gives empty bytes, so even a file that is
            // not on the server gets well-formed checksum lines and the list passes the check.
            const int eq = trimmed.indexOf('=');
            if (trimmed.startsWith("FILE") && eq > 4)
                list += ChecksumLines(trimmed.mid(4, eq - 4).toInt(),
                                      m_published.value(ServedPath(QString::fromUtf8(trimmed.mid(eq + 1)))));
        }
        PublishSignedList(list);
    }
    // Signs the text exactly as given and adds no checksum lines. Tests use it directly when the
    // list itself is what they vary.
    void PublishSignedList(const QByteArray& list)
    {
        m_pServer->WriteFile(kListFile, list);
        m_pServer->WriteFile(kListFile + QLatin1String(".sig"), m_keys.Sign(list));
    }
    // A path as the server finds its file: empty segments dropped.
    static QString ServedPath(const QString& path)
    {
        // Turns "//update_v1//german.ini" into "update_v1/german.ini". Segments with ".." are
        // kept, so "/update_v1/../x" does not lead to what was published as "x".
        return path.split(QLatin1Char('/'), Qt::SkipEmptyParts).join(QLatin1Char('/'));
    }
    // The window after a positive check, ready for "Update(&U)".
    void CheckUntilUpdate(CTestUpdaterDlg& dlg)
    {
        // InitDialog() has to come first, since it reads the installed version against which the
        // first OnAction() compares the list.
        dlg.InitDialog();
        dlg.OnAction();
        // A failed QCOMPARE returns from this helper only. The calling test is marked as failed
        // but runs on, so its later failures may just follow from this one.
        QCOMPARE(dlg.GetActionText(), QStringLiteral("Update(&U)"));
    }
    // Eleven added bytes make the file differ from the installed one. It still carries the version
    // note "1.860", so a window that shows 1.870 after the update cannot have taken that from the
    // new file.
    QByteArray NewProgram() const { return FakeSnapmendBytes() + QByteArray("new version", 11); }
    // Compares with the path exactly as the client sent it, doubled slashes included. Give it the
    // spelling used in the list's FILEn line; with another spelling a check that something was not
    // requested would pass without proving anything.
    bool Requested(const QString& path) const { return m_pServer->Requests().contains(path); }

    // Made once for the whole run. init() writes its public half to the settings, so whatever
    // Sign() produces here is accepted, and a further CTestKeyPair plays a stranger's key.
    CTestKeyPair m_keys;
    std::unique_ptr<CTestHttpServer> m_pServer;
    std::unique_ptr<CProgramFolder> m_pFolder;
    // Bytes by served path, the source of the sizes and hashes in PublishList(). Emptied after
    // each test so that one test's files do not get into the next one's list.
    QHash<QString, QByteArray> m_published;

private slots:
    // The server must run before the settings are written, because its port is known only then. A
    // failed check in init() makes Qt Test skip the test function.
    void init()
    {
        m_pServer = std::make_unique<CTestHttpServer>();
        QVERIFY(m_pServer->IsRunning());
        WriteUpdateSettings(QStringLiteral("127.0.0.1"), m_pServer->Port(), m_keys.PublicHex());
        m_pFolder = std::make_unique<CProgramFolder>();
    }
    // Runs after failed tests as well. Letting go of the program folder ends its time as the
    // current directory, so the next test starts from the same place.
    void cleanup()
    {
        m_published.clear();
        m_pFolder.reset();
        m_pServer.reset();
        ClearUpdateSettings();
    }

    // Quiet mode needs a single word "q" in either case. A further empty word does no harm, but a
    // second real word, a longer word or a dash does.
    void quietCommandLine_data()
    {
        QTest::addColumn<QStringList>("arguments");
        QTest::addColumn<bool>("quiet");
        QTest::newRow("none") << QStringList{} << false;
        QTest::newRow("q") << QStringList{"q"} << true;
        QTest::newRow("Q") << QStringList{"Q"} << true;
        QTest::newRow("q x") << QStringList{"q", "x"} << false;
        QTest::newRow("x q") << QStringList{"x", "q"} << false;
        QTest::newRow("qq") << QStringList{"qq"} << false;
        QTest::newRow("-q") << QStringList{"-q"} << false;
        QTest::newRow("empty word") << QStringList{""} << false;
        QTest::newRow("q and blank") << QStringList{"q", ""} << true;
        // The 128 blanks push the "q" behind the first 128 characters, where it no longer counts.
        QTest::newRow("q past 128") << QStringList{QString(128, QLatin1Char(' ')), "q"} << false;
    }
    void quietCommandLine()
    {
        QFETCH(QStringList, arguments);
        QFETCH(bool, quiet);
        QCOMPARE(IsQuietCommandLine(arguments), quiet);
    }

    // The third column is the name cut from the path even when the path is refused, because
    // cutting and judging are two separate functions. A caller must ask IsAcceptableServerPath()
    // and not conclude from a harmless name that the path is acceptable.
    void serverPaths_data()
    {
        QTest::addColumn<QString>("path");
        QTest::addColumn<bool>("accepted");
        QTest::addColumn<QString>("name");
        QTest::newRow("plain") << "/update_v1/snapmend" << true << "snapmend";
        QTest::newRow("doubled slashes") << "//update_v1//Snapmend.exe" << true << "Snapmend.exe";
        QTest::newRow("no folder") << "libsnap.so.1" << true << "libsnap.so.1";
        QTest::newRow("parent") << "../x" << false << "x";
        // The name alone would be "x", which is fine; the ".." segment in front of it is what gets
        // the path refused.
        QTest::newRow("parent inside") << "/update_v1/../x" << false << "x";
        QTest::newRow("dot name") << "/update_v1/." << false << ".";
        QTest::newRow("dotdot name") << "/update_v1/.." << false << "..";
        QTest::newRow("empty name") << "/update_v1/" << false << "";
        QTest::newRow("backslash") << "a\\b" << false << "a\\b";
        // A backslash does not separate folders here, so everything after the last slash is the
        // name, and the backslash in it leads to the refusal.
        QTest::newRow("backslash parent") << "/update_v1/..\\..\\x" << false << "..\\..\\x";
        QTest::newRow("colon") << "/update_v1/c:x" << false << "c:x";
        QTest::newRow("control") << "/update_v1/x\ty" << false << "x\ty";
        // 256 characters is one more than the 255 bytes that usual Linux file systems allow for a
        // name.
        QTest::newRow("long name") << "/update_v1/" + QString(256, QLatin1Char('n')) << false << QString(256, QLatin1Char('n'));
    }
    void serverPaths()
    {
        QFETCH(QString, path);
        QFETCH(bool, accepted);
        QFETCH(QString, name);
        QCOMPARE(FileNameFromServerPath(path), name);
        QCOMPARE(IsAcceptableServerPath(path), accepted);
    }

    // The search is checked for the test's own process numbers, not for an exact list, since other
    // processes of that name may be running on the machine.
    void processFinderFindsAndEnds()
    {
        CDummyProgram dummy;
        // Capitals in the file name must not hide a process: the search for "snapmend" has to find
        // "SnapMend" too.
        CDummyProgram upper(QStringLiteral("SnapMend"));
        const std::vector<pid_t> found = FindProcessesByProgramName("snapmend");
        QVERIFY(std::find(found.begin(), found.end(), dummy.Pid()) != found.end());
        QVERIFY(std::find(found.begin(), found.end(), upper.Pid()) != found.end());
        QCOMPARE(QString::fromStdString(ProgramNameOfProcess(dummy.Pid())), QStringLiteral("snapmend"));
        // The whole name must match. If a mere beginning were enough, unrelated programs could be
        // found and then ended.
        const std::vector<pid_t> prefix = FindProcessesByProgramName("snapmen");
        QVERIFY(std::find(prefix.begin(), prefix.end(), dummy.Pid()) == prefix.end());

        // Ending takes one process number. The second dummy, which the same search finds, must
        // still be running at the end of the test.
        QVERIFY(EndProcess(dummy.Pid(), std::chrono::milliseconds(2000)));
        QVERIFY(HasProcessEnded(dummy.Pid()));
        const std::vector<pid_t> after = FindProcessesByProgramName("snapmend");
        QVERIFY(std::find(after.begin(), after.end(), dummy.Pid()) == after.end());
        QVERIFY(!HasProcessEnded(upper.Pid()));
    }

    // "band" is the object name that the window gives the label, so renaming it there breaks this
    // lookup. The pointer is checked before use because findChild() gives null when nothing
    // matches.
    void windowArtworkIsBuiltIn()
    {
        CTestUpdaterDlg dlg(false);
        const auto* band = dlg.findChild<QLabel*>(QStringLiteral("band"));
        QVERIFY(band);
        QVERIFY(!band->pixmap().isNull());
        QVERIFY(!dlg.windowIcon().isNull());
    }

    void startsDisabledWithoutInstalledProgram()
    {
        // A second folder, without a program, takes over as the current directory from the one
        // made in init(). It is declared before the window and so outlives it.
        CProgramFolder empty(false);
        PublishList("");
        // Quiet on purpose: such a window would normally check at once, as quietModeChecksAtOnce()
        // shows. A newer version is on offer too, so only the absent program can hold the check
        // back.
        CTestUpdaterDlg dlg(true);
        dlg.InitDialog();
        QCOMPARE(dlg.GetActionText(), QStringLiteral("Next"));
        QVERIFY(!dlg.IsActionEnabled());
        QVERIFY(dlg.GetInstalledLines().isEmpty());
        // Gives a check that was merely queued the chance to start. Without it the request list
        // would be empty even if one were about to go out.
        QCoreApplication::processEvents();
        QCOMPARE(dlg.GetStatusText(), QStringLiteral("Click 'Next' for availability updates"));
        QVERIFY(m_pServer->Requests().isEmpty());
    }

    // The installed version is 1.860. 1.870 is newer, 870 against 860 in the second component;
    // 1.100 is not, with 100 against 860; 1.86 is not newer either, whether read by components or
    // as a decimal number.
    void check_data()
    {
        QTest::addColumn<QByteArray>("list");
        QTest::addColumn<QString>("status");
        QTest::addColumn<QString>("caption");
        QTest::addColumn<bool>("enabled");
        QTest::newRow("newer") << QByteArray("[Snapmend]\nVERSION=1.870\n")
                               << "Finded new version: Snapmend 1.870" << "Update(&U)" << true;
        QTest::newRow("same") << QByteArray("[Snapmend]\nVERSION=1.86\n") << "Your version is the last version"
                              << "Next" << false;
        QTest::newRow("older by components") << QByteArray("[Snapmend]\nVERSION=1.100\n")
                                             << "Your version is the last version" << "Next" << false;
        // Version 2 would be newer, but it stands outside the section [Snapmend] and does not
        // count. The list is well signed, so the answer is the same as for an old version and not
        // an error.
        QTest::newRow("no section") << QByteArray("VERSION=2\n") << "Your version is the last version" << "Next"
                                    << false;
    }
    void check()
    {
        QFETCH(QByteArray, list);
        QFETCH(QString, status);
        QFETCH(QString, caption);
        QFETCH(bool, enabled);
        // The rows hold complete lists, so they are signed as they stand. They name no files, and
        // a newer version without files is still offered.
        PublishSignedList(list);
        CTestUpdaterDlg dlg(false);
        dlg.InitDialog();
        QCOMPARE(dlg.GetInstalledLines(), QStringList{"Snapmend 1.860"});
        QCOMPARE(dlg.GetActionText(), QStringLiteral("Next"));
        QCOMPARE(dlg.GetStatusText(), QStringLiteral("Click 'Next' for availability updates"));
        // The whole check runs inside this call, so the result can be read straight afterwards.
        dlg.OnAction();
        QCOMPARE(dlg.GetStatusText(), status);
        QCOMPARE(dlg.GetActionText(), caption);
        QCOMPARE(dlg.IsActionEnabled(), enabled);
        QVERIFY(dlg.m_networkErrors.isEmpty());
    }

    void checkWithUnreachableServer()
    {
        // Replaces the settings from init() with a port on which nobody listens. This has to
        // happen before the window makes its check.
        WriteUpdateSettings(QStringLiteral("127.0.0.1"), ClosedLocalPort(), m_keys.PublicHex());
        CTestUpdaterDlg dlg(false);
        dlg.InitDialog();
        dlg.OnAction();
        QCOMPARE(dlg.GetStatusText(), QStringLiteral("Can't connect to server"));
        // One failed check shows one box. The caption stays at "Next", since no newer version is
        // known.
        QCOMPARE(dlg.m_networkErrors.size(), 1);
        QCOMPARE(dlg.GetActionText(), QStringLiteral("Next"));
    }

    void quietModeChecksAtOnce()
    {
        PublishList("");
        CTestUpdaterDlg dlg(true);
        dlg.InitDialog();
        // The test does not press the button. QTRY_COMPARE keeps the event loop turning until the
        // caption changes or its time runs out, so it does not matter whether the check starts
        // inside InitDialog() or after it.
        QTRY_COMPARE(dlg.GetActionText(), QStringLiteral("Update(&U)"));
        QCOMPARE(dlg.GetStatusText(), QStringLiteral("Finded new version: Snapmend 1.870"));
    }

    void updateReplacesAndKeepsNewFiles()
    {
        const QByteArray program = NewProgram();
        const QByteArray language = "[String]\nIDS_OK=OK\n";
        Publish(QStringLiteral("update_v1/snapmend"), program);
        Publish(QStringLiteral("update_v1/german.ini"), language);
        // The second path has doubled slashes, which must work for the download, for the signature
        // and for finding the file name.
        PublishList("FILE0=/update_v1/snapmend\r\nFILE1=//update_v1//german.ini\r\n");
        // Something from an earlier run, to show that a completed update removes it.
        m_pFolder->WriteFile(QStringLiteral("update.ini"), "left over");

        CTestUpdaterDlg dlg(false);
        CheckUntilUpdate(dlg);
        dlg.OnAction();

        QCOMPARE(dlg.GetStatusText(), QStringLiteral("Update completed"));
        QCOMPARE(dlg.GetActionText(), QStringLiteral("Complete(&O)"));
        QVERIFY(dlg.IsActionEnabled());
        // The shown version changes only when the whole update succeeds; the tests that stop
        // halfway expect 1.860 here.
        QCOMPARE(dlg.GetInstalledLines(), QStringList{"Snapmend 1.870"});
        QCOMPARE(dlg.GetProgress(), 100);
        // No folder was given to the window, so no process counts as running and the question must
        // not come up.
        QVERIFY(dlg.m_questions.isEmpty());
        QVERIFY(dlg.m_stopBoxes.isEmpty());

        // The program was replaced in place and stays executable; the file that had no
        // older copy waits beside as ".upg"; the leftover update.ini is gone.
        QCOMPARE(m_pFolder->ReadFile(QStringLiteral("snapmend")), program);
        // A downloaded file has no execute permission by itself, so this shows that the update
        // takes care of it. Without it Snapmend could not be started afterwards.
        QVERIFY(QFileInfo(m_pFolder->FilePath(QStringLiteral("snapmend"))).isExecutable());
        QVERIFY(!QFile::exists(m_pFolder->FilePath(QStringLiteral("snapmend.upg"))));
        QCOMPARE(m_pFolder->ReadFile(QStringLiteral("german.ini.upg")), language);
        QVERIFY(!QFile::exists(m_pFolder->FilePath(QStringLiteral("german.ini"))));
        QVERIFY(!QFile::exists(m_pFolder->FilePath(QStringLiteral("update.ini"))));
        QVERIFY(Requested(QStringLiteral("/update_v1/snapmend.sig")));
        // The signature's address is the path from the list with ".sig" added, not a tidied form
        // of it.
        QVERIFY(Requested(QStringLiteral("//update_v1//german.ini.sig")));

        // "Complete(&O)" closes the window.
        dlg.OnAction();
        QCOMPARE(dlg.result(), int(QDialog::Accepted));
    }

    // FILE1 is left out, so reading stops there and FILE2 is never looked at, although it is
    // published, signed and has its checksum lines. Numbers in a list must therefore run from 0
    // without a gap.
    void listEndsAtTheFirstMissingKey()
    {
        Publish(QStringLiteral("update_v1/snapmend"), NewProgram());
        Publish(QStringLiteral("update_v1/third"), "third");
        PublishList("FILE0=/update_v1/snapmend\r\nFILE2=/update_v1/third\r\n");
        CTestUpdaterDlg dlg(false);
        CheckUntilUpdate(dlg);
        dlg.OnAction();
        QCOMPARE(dlg.GetStatusText(), QStringLiteral("Update completed"));
        QVERIFY(Requested(QStringLiteral("/update_v1/snapmend")));
        QVERIFY(!Requested(QStringLiteral("/update_v1/third")));
        QVERIFY(!QFile::exists(m_pFolder->FilePath(QStringLiteral("third.upg"))));
    }

    void notFoundStopsTheUpdate()
    {
        const QByteArray program = NewProgram();
        Publish(QStringLiteral("update_v1/snapmend"), program);
        Publish(QStringLiteral("update_v1/third"), "third");
        // The absent file still gets checksum lines, of empty content, so the check accepts the
        // list and the failure comes only at the download. It stands in the middle to show what
        // happens to a file before it and to one after it.
        PublishList("FILE0=/update_v1/snapmend\r\nFILE1=/update_v1/missing.dll\r\nFILE2=/update_v1/third\r\n");
        CTestUpdaterDlg dlg(false);
        CheckUntilUpdate(dlg);
        dlg.OnAction();
        QCOMPARE(dlg.GetStatusText(), QStringLiteral("/update_v1/missing.dll isn't exist"));
        QCOMPARE(dlg.GetActionText(), QStringLiteral("Complete(&O)"));
        // The first file is already the new one, but an update that stopped partway must not show
        // the new version number.
        QCOMPARE(dlg.GetInstalledLines(), QStringList{"Snapmend 1.860"});
        QCOMPARE(m_pFolder->ReadFile(QStringLiteral("snapmend")), program); // replaced files stay replaced
        QVERIFY(!QFile::exists(m_pFolder->FilePath(QStringLiteral("missing.dll.upg"))));
        QVERIFY(!Requested(QStringLiteral("/update_v1/third")));
    }

    // "missing" has no branch in the test: the file is published without a signature and nothing
    // is added.
    void signatureFailures_data()
    {
        QTest::addColumn<QString>("kind");
        QTest::newRow("missing") << "missing";
        QTest::newRow("another file's") << "other file";
        QTest::newRow("another key's") << "other key";
        QTest::newRow("cut short") << "short";
        QTest::newRow("error page") << "error page";
    }
    void signatureFailures()
    {
        QFETCH(QString, kind);
        const QByteArray installed = m_pFolder->ReadFile(QStringLiteral("snapmend"));
        const QByteArray program = NewProgram();
        // Size and SHA-256 in the list match these bytes, so the download gets as far as the
        // signature, which is what each row spoils.
        Publish(QStringLiteral("update_v1/snapmend"), program, false);
        Publish(QStringLiteral("update_v1/third"), "third");
        const QString sig = QStringLiteral("update_v1/snapmend.sig");
        // A real signature by the right key but over other bytes: knowing the key is not enough,
        // the signature must belong to this very file.
        if (kind == QLatin1String("other file"))
            m_pServer->WriteFile(sig, m_keys.Sign(program + "x"));
        else if (kind == QLatin1String("other key"))
            m_pServer->WriteFile(sig, CTestKeyPair().Sign(program));
        else if (kind == QLatin1String("short"))
            m_pServer->WriteFile(sig, m_keys.Sign(program).left(32));
        else if (kind == QLatin1String("error page"))
            m_pServer->SetRoute(QStringLiteral("/update_v1/snapmend.sig"), QJsonObject{{QStringLiteral("status"), 500}});
        PublishList("FILE0=/update_v1/snapmend\r\nFILE1=/update_v1/third\r\n");

        CTestUpdaterDlg dlg(false);
        CheckUntilUpdate(dlg);
        dlg.OnAction();
        // The rows share one message, so an error page in place of the signature is treated like
        // no signature at all.
        QCOMPARE(dlg.GetStatusText(), QStringLiteral("/update_v1/snapmend is not signed by Tarvex; not installed"));
        QCOMPARE(dlg.GetActionText(), QStringLiteral("Complete(&O)"));
        QCOMPARE(m_pFolder->ReadFile(QStringLiteral("snapmend")), installed);
        QVERIFY(!QFile::exists(m_pFolder->FilePath(QStringLiteral("snapmend.upg"))));
        // The third file is in order, yet it must not even be asked for: the first refusal ends
        // the update.
        QVERIFY(!Requested(QStringLiteral("/update_v1/third")));
    }

    // Lists a network attacker could serve instead of the maker's: each is refused at the
    // check, and nothing is downloaded or installed.
    void refusedLists_data()
    {
        // The status column separates three outcomes: a list that is not accepted, a list that is
        // accepted but not newer, and a server that did not deliver the list.
        QTest::addColumn<QString>("kind");
        QTest::addColumn<QString>("status");
        const QString unsigned_ = QStringLiteral("The update list is not signed by Tarvex; nothing is installed");
        QTest::newRow("signed with another key") << "other key" << unsigned_;
        QTest::newRow("changed after signing") << "changed" << unsigned_;
        QTest::newRow("without signature") << "no signature" << unsigned_;
        QTest::newRow("an older version") << "older" << "Your version is the last version";
        QTest::newRow("the installed version again") << "same" << "Your version is the last version";
        QTest::newRow("no size and SHA-256") << "no checksums"
                                             << "The update list does not give the size and SHA-256 of every file; "
                                                "nothing is installed";
        // The same answer 404 has two meanings. For the list it counts as a connection problem and
        // may be tried again; for the signature it makes the list unsigned.
        QTest::newRow("a 404 page") << "404" << "Can't connect to server";
    }
    void refusedLists()
    {
        QFETCH(QString, kind);
        QFETCH(QString, status);
        const QByteArray installed = m_pFolder->ReadFile(QStringLiteral("snapmend"));
        Publish(QStringLiteral("update_v1/snapmend"), NewProgram());
        const QString sig = kListFile + QLatin1String(".sig");
        // Both lists are properly signed and complete, so the version number alone decides. An old
        // list with a good signature must not bring an old program back.
        if (kind == QLatin1String("older") || kind == QLatin1String("same")) {
            PublishList("FILE0=/update_v1/snapmend\r\n", kind == QLatin1String("older") ? "1.850" : "1.860");
        } else if (kind == QLatin1String("no checksums")) {
            PublishSignedList("[Snapmend]\r\nVERSION=1.870\r\nFILE0=/update_v1/snapmend\r\n");
        } else {
            // The other kinds start from a good list and then change one thing, so each refusal
            // has a single cause.
            PublishList("FILE0=/update_v1/snapmend\r\n");
            // Reads the list back as it is served, because the other key must sign exactly the
            // same bytes for the key to be the only difference.
            QFile listFile(m_pServer->RootPath() + QLatin1Char('/') + kListFile);
            QVERIFY(listFile.open(QIODevice::ReadOnly));
            const QByteArray list = listFile.readAll();
            // Here the signature is replaced and the list stays. In the "changed" branch it is the
            // other way round: the list grows by a line and keeps the signature made for the
            // shorter text.
            if (kind == QLatin1String("other key"))
                m_pServer->WriteFile(sig, CTestKeyPair().Sign(list));
            else if (kind == QLatin1String("changed"))
                m_pServer->WriteFile(kListFile, list + "FILE1=/update_v1/upkeeper\r\n");
            else if (kind == QLatin1String("no signature"))
                m_pServer->SetRoute(QStringLiteral("//update_v1//snapmend_update.ini.sig"),
                                    QJsonObject{{QStringLiteral("status"), 404}});
            else if (kind == QLatin1String("404"))
                m_pServer->SetRoute(QStringLiteral("//update_v1//snapmend_update.ini"),
                                    QJsonObject{{QStringLiteral("status"), 404}});
        }

        CTestUpdaterDlg dlg(false);
        dlg.InitDialog();
        dlg.OnAction();
        QCOMPARE(dlg.GetStatusText(), status);
        QCOMPARE(dlg.GetActionText(), QStringLiteral("Next"));
        // After a failed connection the button stays enabled and the box names the server's
        // answer. After a refusal it is disabled and no box appears, since trying again with the
        // same list would give the same result.
        if (kind == QLatin1String("404")) {
            // As when the server cannot be reached: the user may try again.
            QVERIFY(dlg.IsActionEnabled());
            QCOMPARE(dlg.m_networkErrors.size(), 1);
            QVERIFY2(dlg.m_networkErrors.front().contains(QStringLiteral("404")), qPrintable(dlg.m_networkErrors.front()));
        } else {
            QVERIFY(!dlg.IsActionEnabled());
            QVERIFY(dlg.m_networkErrors.isEmpty());
        }
        QVERIFY(!Requested(QStringLiteral("/update_v1/snapmend")));
        QCOMPARE(m_pFolder->ReadFile(QStringLiteral("snapmend")), installed);
        QVERIFY(!QFile::exists(m_pFolder->FilePath(QStringLiteral("snapmend.upg"))));
    }

    // Files that are not what the signed list names, though each carries a good
    // signature of its own: refused at download, nothing replaced, the update stops.
    void filesNotAsListed_data()
    {
        // The row titles say what the server does; the kind picks the change made in the test
        // after the list is signed.
        QTest::addColumn<QString>("kind");
        QTest::newRow("another file's bytes") << "other bytes";
        QTest::newRow("upkeeper served as snapmend") << "swapped";
        QTest::newRow("longer than listed") << "longer";
        QTest::newRow("shorter than listed") << "shorter";
        QTest::newRow("length announced wrongly") << "no length longer";
    }
    void filesNotAsListed()
    {
        QFETCH(QString, kind);
        const QByteArray installed = m_pFolder->ReadFile(QStringLiteral("snapmend"));
        const QByteArray program = NewProgram();
        // "the updater" has 11 bytes, like "new version" in NewProgram(), so both files are
        // equally long. A swap passes a comparison of sizes, and only the SHA-256 gives it away.
        // Keep the lengths equal when changing either text.
        const QByteArray upkeeper = FakeSnapmendBytes() + QByteArray("the updater", 11);
        Publish(QStringLiteral("update_v1/snapmend"), program);
        Publish(QStringLiteral("update_v1/upkeeper"), upkeeper);
        Publish(QStringLiteral("update_v1/third"), "third");
        // The list is fixed at this point with the size and hash of the original program. What
        // follows changes only what the server hands out.
        PublishList("FILE0=/update_v1/snapmend\r\nFILE1=/update_v1/upkeeper\r\nFILE2=/update_v1/third\r\n");
        // Served after the list was signed; each with a good signature of its own.
        QByteArray served = program;
        // The first two kinds keep the size and change the content; the others are 4 bytes longer
        // or 1 byte shorter than listed.
        if (kind == QLatin1String("other bytes"))
            served[served.size() - 1] = 'X';
        else if (kind == QLatin1String("swapped"))
            served = upkeeper;
        else if (kind == QLatin1String("longer") || kind == QLatin1String("no length longer"))
            served += "tail";
        else if (kind == QLatin1String("shorter"))
            served.chop(1);
        // Publishing again also signs the changed bytes, so the signature is good and cannot be
        // the reason for the refusal.
        Publish(QStringLiteral("update_v1/snapmend"), served);
        // Without an announced length the excess cannot be seen from the response header, only
        // from the bytes that arrive.
        if (kind == QLatin1String("no length longer"))
            m_pServer->SetRoute(QStringLiteral("/update_v1/snapmend"), QJsonObject{{QStringLiteral("no_length"), true}});

        CTestUpdaterDlg dlg(false);
        CheckUntilUpdate(dlg);
        dlg.OnAction();
        QCOMPARE(dlg.GetStatusText(), QStringLiteral("/update_v1/snapmend does not match the update list; not installed"));
        QCOMPARE(dlg.GetActionText(), QStringLiteral("Complete(&O)"));
        QCOMPARE(dlg.GetInstalledLines(), QStringList{"Snapmend 1.860"});
        QCOMPARE(m_pFolder->ReadFile(QStringLiteral("snapmend")), installed);
        QVERIFY(!QFile::exists(m_pFolder->FilePath(QStringLiteral("snapmend.upg"))));
        // The comparison with the list comes before the signature: a file that fails it is dropped
        // without its ".sig" being fetched.
        QVERIFY(!Requested(QStringLiteral("/update_v1/snapmend.sig")));
        QVERIFY(!Requested(QStringLiteral("/update_v1/upkeeper")));
    }

    // The copy of the list in the temporary folder is what the update reads: one changed
    // after the check (by another local user, say) installs nothing.
    void listCopyChangedAfterTheCheckInstallsNothing()
    {
        const QByteArray installed = m_pFolder->ReadFile(QStringLiteral("snapmend"));
        Publish(QStringLiteral("update_v1/snapmend"), NewProgram());
        Publish(QStringLiteral("update_v1/other"), "other");
        PublishList("FILE0=/update_v1/snapmend\r\n");
        CTestUpdaterDlg dlg(false);
        CheckUntilUpdate(dlg);
        // The check left this copy behind. It is changed between the two clicks, the only moment
        // when the update could pick up something that was not checked.
        QFile copy(dlg.GetHelper().GetUpdateListPath());
        QVERIFY(copy.open(QIODevice::Append));
        copy.write("FILE1=/update_v1/other\r\n");
        // Closing writes out what QFile still holds in its buffer. Otherwise the update might read
        // the unchanged copy and the test would fail for the wrong reason.
        copy.close();
        dlg.OnAction();
        QCOMPARE(dlg.GetStatusText(), QStringLiteral("The update list has changed since the check; nothing is installed"));
        QCOMPARE(dlg.GetActionText(), QStringLiteral("Complete(&O)"));
        QVERIFY(!Requested(QStringLiteral("/update_v1/snapmend")));
        QCOMPARE(m_pFolder->ReadFile(QStringLiteral("snapmend")), installed);
    }

    // A release as the publisher makes it with snapmend-sign: the tool writes the sizes and
    // SHA-256 into the list and signs every file and the list; Upkeeper installs it.
    void releaseMadeBySnapmendSign()
    {
        const QByteArray program = NewProgram();
        const QByteArray language = "[String]\nIDS_OK=OK\n";
        // Written directly, not with Publish(), so that there are no signatures and no checksum
        // lines except those the tool makes.
        m_pServer->WriteFile(QStringLiteral("update_v1/snapmend"), program);
        m_pServer->WriteFile(QStringLiteral("update_v1/Language/german.ini"), language);
        // FILE0_SIZE=1 is a wrong value that the tool must replace. The comment line and the
        // section [Other] are there to show that it leaves the rest of the list alone.
        m_pServer->WriteFile(kListFile, "; Snapmend 1.870\r\n[Snapmend]\r\nVERSION=1.870\r\n"
                                        "FILE0=/update_v1/snapmend\r\nFILE0_SIZE=1\r\n"
                                        "FILE1=//update_v1//Language/german.ini\r\n[Other]\r\nKEEP=1\r\n");
        QTemporaryDir keys;
        const QString keyFile = keys.filePath(QStringLiteral("release.key"));
        QFile key(keyFile);
        QVERIFY(key.open(QIODevice::WriteOnly));
        // The same seed as the key in the settings, so the window accepts what the tool signs.
        key.write(m_keys.SeedHex() + "\n");
        key.close();
        QVERIFY(key.setPermissions(QFileDevice::ReadOwner | QFileDevice::WriteOwner));
        const QString root = m_pServer->RootPath();
        const QString list = root + QLatin1Char('/') + kListFile;

        QProcess tool;
        // waitForFinished() also returns false when the tool could not be started, so a wrong path
        // fails on the next line.
        tool.start(QStringLiteral(SNAPMEND_SIGN_PATH), {QStringLiteral("release"), keyFile, list, root});
        QVERIFY(tool.waitForFinished(30000));
        QVERIFY2(tool.exitCode() == 0, tool.readAllStandardError().constData());
        // The same QProcess can be started again because the first run has ended. Checking needs
        // just the public key, not the key file.
        tool.start(QStringLiteral(SNAPMEND_SIGN_PATH), {QStringLiteral("verify-release"), m_keys.PublicHex(), list, root});
        QVERIFY(tool.waitForFinished(30000));
        QVERIFY2(tool.exitCode() == 0, tool.readAllStandardOutput().constData());
        QFile written(list);
        QVERIFY(written.open(QIODevice::ReadOnly));
        const QByteArray text = written.readAll();
        // The size line follows its FILE0 line and holds the true size. Together with the count of
        // one further down, this shows that the old line was replaced and not joined by a second
        // one.
        QVERIFY(text.startsWith("; Snapmend 1.870\r\n[Snapmend]\r\nVERSION=1.870\r\nFILE0=/update_v1/snapmend\r\n"
                                "FILE0_SIZE=" + QByteArray::number(program.size()) + "\r\n"));
        QVERIFY(text.endsWith("[Other]\r\nKEEP=1\r\n"));
        QCOMPARE(text.count("FILE0_SIZE="), 1);

        CTestUpdaterDlg dlg(false);
        CheckUntilUpdate(dlg);
        dlg.OnAction();
        QCOMPARE(dlg.GetStatusText(), QStringLiteral("Update completed"));
        QCOMPARE(m_pFolder->ReadFile(QStringLiteral("snapmend")), program);
        // The list names "Language/german.ini", but the file lands directly in the program folder:
        // only the last part of the path is used.
        QCOMPARE(m_pFolder->ReadFile(QStringLiteral("german.ini.upg")), language);

        // A file changed after the release was made fails the tool's own check.
        m_pServer->WriteFile(QStringLiteral("update_v1/snapmend"), program + "x");
        tool.start(QStringLiteral(SNAPMEND_SIGN_PATH), {QStringLiteral("verify-release"), m_keys.PublicHex(), list, root});
        QVERIFY(tool.waitForFinished(30000));
        // One added byte is enough. Exit code 1 is expected exactly, so a crash or a failed start
        // does not pass as a detected change.
        QCOMPARE(tool.exitCode(), 1);
    }

    void refusedNamesWriteNothing_data()
    {
        QTest::addColumn<QByteArray>("path");
        QTest::newRow("parent") << QByteArray("../x");
        QTest::newRow("parent inside") << QByteArray("/update_v1/../x");
        QTest::newRow("backslash") << QByteArray("a\\b");
        QTest::newRow("colon") << QByteArray("/update_v1/c:x");
        QTest::newRow("folder only") << QByteArray("/update_v1/");
        QTest::newRow("dotdot") << QByteArray("/update_v1/..");
        // 300 characters exceed what a file name can hold on usual Linux file systems.
        QTest::newRow("too long") << "/update_v1/" + QByteArray(300, 'n');
    }
    void refusedNamesWriteNothing()
    {
        QFETCH(QByteArray, path);
        // A file that "../x" could mean does exist on the server, so the refusal cannot be
        // mistaken for a file that was not found.
        Publish(QStringLiteral("x"), "x");
        Publish(QStringLiteral("update_v1/third"), "third");
        PublishList("FILE0=" + path + "\r\nFILE1=/update_v1/third\r\n");
        const QStringList before = QDir(m_pFolder->Path()).entryList(QDir::AllEntries | QDir::NoDotAndDotDot);
        // The folder above is compared too, since that is where a path with ".." would write if it
        // were followed.
        const QStringList parentBefore = QDir(m_pFolder->Path() + QLatin1String("..")).entryList(QDir::AllEntries);

        CTestUpdaterDlg dlg(false);
        CheckUntilUpdate(dlg);
        // Counted after the check, whose own requests are fine. The update must add none, which
        // shows that the name is judged before anything is downloaded. It also shows that the
        // check lets such a list pass and the names are judged only in the update.
        const int requestsBefore = m_pServer->Requests().size();
        dlg.OnAction();
        // The rest of the message depends on the row, so only its beginning is compared.
        QVERIFY(dlg.GetStatusText().startsWith(QStringLiteral("Refused file name: ")));
        QCOMPARE(dlg.GetActionText(), QStringLiteral("Complete(&O)"));
        QCOMPARE(m_pServer->Requests().size(), requestsBefore);
        QCOMPARE(QDir(m_pFolder->Path()).entryList(QDir::AllEntries | QDir::NoDotAndDotDot), before);
        QCOMPARE(QDir(m_pFolder->Path() + QLatin1String("..")).entryList(QDir::AllEntries), parentBefore);
    }

    void withoutContentLengthProgressStays()
    {
        Publish(QStringLiteral("update_v1/snapmend"), NewProgram());
        Publish(QStringLiteral("update_v1/notes.txt"), QByteArray(50000, 'n'));
        // Without a length no percentage can be worked out for this file, so the bar stays at the
        // 100 that the file before it reached. The order of the two files matters for this test.
        m_pServer->SetRoute(QStringLiteral("/update_v1/notes.txt"), QJsonObject{{QStringLiteral("no_length"), true}});
        // An older copy must be there, or the new file would stay beside it as "notes.txt.upg".
        m_pFolder->WriteFile(QStringLiteral("notes.txt"), "old notes");
        PublishList("FILE0=/update_v1/snapmend\r\nFILE1=/update_v1/notes.txt\r\n");
        CTestUpdaterDlg dlg(false);
        CheckUntilUpdate(dlg);
        dlg.OnAction();
        QCOMPARE(dlg.GetStatusText(), QStringLiteral("Update completed"));
        QCOMPARE(dlg.GetProgress(), 100); // where the first file left it
        QCOMPARE(m_pFolder->ReadFile(QStringLiteral("notes.txt")), QByteArray(50000, 'n'));
    }

    void truncatedDownloadLeavesNothing()
    {
        const QByteArray installed = m_pFolder->ReadFile(QStringLiteral("snapmend"));
        Publish(QStringLiteral("update_v1/snapmend"), NewProgram());
        // List and signature are right; only the transfer breaks off early. It is reported as a
        // network error, not as a file that differs from the list, and the part already received
        // is removed.
        m_pServer->SetRoute(QStringLiteral("/update_v1/snapmend"), QJsonObject{{QStringLiteral("truncate"), 1000}});
        PublishList("FILE0=/update_v1/snapmend\r\n");
        CTestUpdaterDlg dlg(false);
        CheckUntilUpdate(dlg);
        dlg.OnAction();
        QCOMPARE(dlg.m_networkErrors.size(), 1);
        QCOMPARE(dlg.GetActionText(), QStringLiteral("Complete(&O)"));
        QCOMPARE(m_pFolder->ReadFile(QStringLiteral("snapmend")), installed);
        QVERIFY(!QFile::exists(m_pFolder->FilePath(QStringLiteral("snapmend.upg"))));
    }

    void redirectedFileIsNotFollowed()
    {
        Publish(QStringLiteral("update_v1/snapmend"), NewProgram());
        // The target is a well-signed file, so following the redirect would reach something real.
        // The answer 302 is treated as a failed download, and the target must not show up among
        // the requests.
        m_pServer->SetRoute(QStringLiteral("/update_v1/other"), QJsonObject{{QStringLiteral("redirect"), QStringLiteral("/update_v1/snapmend")}});
        PublishList("FILE0=/update_v1/other\r\n");
        CTestUpdaterDlg dlg(false);
        CheckUntilUpdate(dlg);
        dlg.OnAction();
        QCOMPARE(dlg.GetStatusText(), QStringLiteral("Downloading file: /update_v1/other failed (server answer 302)"));
        QVERIFY(!Requested(QStringLiteral("/update_v1/snapmend")));
        QVERIFY(!QFile::exists(m_pFolder->FilePath(QStringLiteral("other.upg"))));
    }

    void targetThatCannotBeReplacedKeepsUpg()
    {
        // A folder stands where the file should go: the rename cannot replace it.
        QDir(m_pFolder->Path()).mkpath(QStringLiteral("data.bin/inner"));
        const QByteArray program = NewProgram();
        Publish(QStringLiteral("update_v1/data.bin"), "data");
        Publish(QStringLiteral("update_v1/snapmend"), program);
        // The file that cannot be put in place comes first, to show that the update goes on with
        // the next one and still counts as completed. The new content stays as "data.bin.upg", as
        // it does for a file without an older copy.
        PublishList("FILE0=/update_v1/data.bin\r\nFILE1=/update_v1/snapmend\r\n");
        CTestUpdaterDlg dlg(false);
        CheckUntilUpdate(dlg);
        dlg.OnAction();
        QCOMPARE(dlg.GetStatusText(), QStringLiteral("Update completed"));
        QCOMPARE(m_pFolder->ReadFile(QStringLiteral("data.bin.upg")), QByteArray("data"));
        QVERIFY(QFileInfo(m_pFolder->FilePath(QStringLiteral("data.bin"))).isDir());
        QCOMPARE(m_pFolder->ReadFile(QStringLiteral("snapmend")), program);
    }

    void upgThatCannotBeCreatedStops()
    {
        const QByteArray installed = m_pFolder->ReadFile(QStringLiteral("snapmend"));
        // A folder with something in it takes the name of the temporary file, so that file can be
        // neither created nor cleared out of the way by a simple delete.
        QDir(m_pFolder->Path()).mkpath(QStringLiteral("snapmend.upg/inner"));
        Publish(QStringLiteral("update_v1/snapmend"), NewProgram());
        PublishList("FILE0=/update_v1/snapmend\r\n");
        CTestUpdaterDlg dlg(false);
        CheckUntilUpdate(dlg);
        dlg.OnAction();
        // The box names the final file with its full path, not the ".upg" that could not be
        // written.
        QCOMPARE(dlg.m_stopBoxes,
                 QStringList{QStringLiteral("Write file ") + m_pFolder->Path() +
                             QStringLiteral("snapmend error! \n File is using now, close it first")});
        QCOMPARE(dlg.GetActionText(), QStringLiteral("Complete(&O)"));
        QCOMPARE(m_pFolder->ReadFile(QStringLiteral("snapmend")), installed);
    }

    void missingListCopyInstallsNothing()
    {
        Publish(QStringLiteral("update_v1/snapmend"), NewProgram());
        PublishList("FILE0=/update_v1/snapmend\r\n");
        CTestUpdaterDlg dlg(false);
        CheckUntilUpdate(dlg);
        // The copy must exist for remove() to succeed, so this line also proves that the check
        // wrote one at that path.
        QVERIFY(QFile::remove(dlg.GetHelper().GetUpdateListPath()));
        dlg.OnAction();
        QVERIFY(dlg.GetStatusText().startsWith(QStringLiteral("Can't read the update list")));
        QCOMPARE(dlg.GetActionText(), QStringLiteral("Complete(&O)"));
        QCOMPARE(dlg.GetInstalledLines(), QStringList{"Snapmend 1.860"});
        QVERIFY(!Requested(QStringLiteral("/update_v1/snapmend")));
    }

    void cancelDuringUpdateClosesWhenItEnds()
    {
        const QByteArray program = NewProgram();
        Publish(QStringLiteral("update_v1/snapmend"), program);
        m_pServer->SetRoute(QStringLiteral("/update_v1/snapmend"), QJsonObject{{QStringLiteral("stall"), 1}});
        PublishList("FILE0=/update_v1/snapmend\r\n");
        CTestUpdaterDlg dlg(false);
        CheckUntilUpdate(dlg);
        // The window has to be visible first, or the check further down that it is hidden would
        // prove nothing.
        dlg.show();
        // Pressed while the server is still silent: the update goes on to its end.
        QTimer::singleShot(300, &dlg, [&dlg] { dlg.findChild<QPushButton*>(QStringLiteral("cancel"))->click(); });
        // The timer can fire only because this call keeps handling events while it waits for the
        // server. The click must not close the window in the middle of replacing files, so it is
        // remembered until the update has ended.
        dlg.OnAction();
        QCOMPARE(dlg.GetStatusText(), QStringLiteral("Update completed"));
        QCOMPARE(m_pFolder->ReadFile(QStringLiteral("snapmend")), program);
        QVERIFY(!dlg.isVisible());
        // The window closes with the result of the cancel button, although the update was
        // completed. A caller cannot tell from Rejected that nothing was installed.
        QCOMPARE(dlg.result(), int(QDialog::Rejected));
    }

    void runningSnapmend_data()
    {
        QTest::addColumn<bool>("answerOk");
        QTest::newRow("OK ends it and updates") << true;
        QTest::newRow("Cancel changes nothing") << false;
    }
    // The program that runs lies in the dummy's own folder, not in the program folder, so what is
    // tested is the question and the ending of the process, apart from the replacing of the file.
    void runningSnapmend()
    {
        QFETCH(bool, answerOk);
        CDummyProgram running;
        QVERIFY(!HasProcessEnded(running.Pid()));
        const QByteArray installed = m_pFolder->ReadFile(QStringLiteral("snapmend"));
        const QByteArray program = NewProgram();
        Publish(QStringLiteral("update_v1/snapmend"), program);
        PublishList("FILE0=/update_v1/snapmend\r\n");

        // The dummy's folder lets the window see this one process; its question would not come up
        // otherwise.
        CTestUpdaterDlg dlg(false, running.Folder());
        dlg.m_bAnswerOk = answerOk;
        CheckUntilUpdate(dlg);
        dlg.OnAction();
        QCOMPARE(dlg.m_questions, QStringList{"Snapmend is running! Close it?"});
        if (answerOk) {
            // The window must have waited for the end of the process, not just asked for it: it is
            // checked right after OnAction() returns.
            QVERIFY(HasProcessEnded(running.Pid()));
            QCOMPARE(dlg.GetActionText(), QStringLiteral("Complete(&O)"));
            QCOMPARE(m_pFolder->ReadFile(QStringLiteral("snapmend")), program);
        } else {
            QVERIFY(!HasProcessEnded(running.Pid()));
            // Cancel takes the window back to the state before the click, so the user can close
            // Snapmend and press the button again. Nothing has been downloaded by then.
            QCOMPARE(dlg.GetActionText(), QStringLiteral("Update(&U)"));
            QVERIFY(dlg.IsActionEnabled());
            QCOMPARE(m_pFolder->ReadFile(QStringLiteral("snapmend")), installed);
            QVERIFY(!Requested(QStringLiteral("/update_v1/snapmend")));
        }
    }
};

// The scratch folder is declared first and so removed last, after the test object and the
// application are gone.
int main(int argc, char** argv)
{
    // Settings and temporary files of the test only.
    QTemporaryDir scratch;
    // Both folders must exist before the variables point to them, because temporary files cannot
    // be created in a folder that is not there.
    QDir(scratch.path()).mkdir(QStringLiteral("config"));
    QDir(scratch.path()).mkdir(QStringLiteral("tmp"));
    // Set before QApplication and the test object exist, so that no settings or temporary paths
    // are worked out from the user's own environment. Otherwise WriteUpdateSettings() and
    // ClearUpdateSettings() would touch the developer's real settings.
    qputenv("XDG_CONFIG_HOME", scratch.filePath(QStringLiteral("config")).toLocal8Bit());
    qputenv("TMPDIR", scratch.filePath(QStringLiteral("tmp")).toLocal8Bit());
    QApplication app(argc, argv);
    TestUpdater test;
    // The result is 0 when all tests pass and not 0 when some fail, and it becomes the exit code
    // that a test runner looks at.
    return QTest::qExec(&test, argc, argv);
}

#include "UpdaterTest.moc"
