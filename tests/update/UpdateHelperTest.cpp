/*
 * Runs the update check against a local HTTP server. The fixture stores settings that point at
 * this server; a test then publishes a signed list, changes a route where it wants a fault, and
 * calls Check(), which connects, requests the list and compares versions. Results are read from
 * the helper, from the reports collected in the fixture and from the requests the server saw.
 * Settings must be written before the helper connects. Further tests cover the search for the
 * program folder and the start of the updater.
 */
#include "UpdateTestKit.h"
#include "support/TestHttpServer.h"

#include "update/UpdateHelper.h"

#include <gtest/gtest.h>

#include <QCoreApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QJsonObject>
#include <QThread>

#include <arpa/inet.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

namespace {

const QString kListFile = QStringLiteral("update_v1/snapmend_update.ini");
// The request as the client is expected to send it, doubled slashes included; kListFile names the
// same list as a file of the server.
const QString kListRequest = QStringLiteral("//update_v1//snapmend_update.ini");
const QString kSignatureRequest = QStringLiteral("//update_v1//snapmend_update.ini.sig");
// A list that passes whole: 1.870 is above the installed 1.860, and file 0 has its checksum.
const QByteArray kNewerList =
    "[Snapmend]\r\nVERSION=1.870\r\nFILE0=/update_v1/snapmend\r\n" + ChecksumLines(0, "new program");

// Short waits so that failures are quick; the retry itself stays on.
HttpTimeouts QuickTimeouts()
{
    HttpTimeouts t;
    t.nConnectMs = 2000;
    // With one retry, a connection that gets no answer costs about 2000 + 100 + 2000 ms.
    t.nConnectRetries = 1;
    t.nRetryDelayMs = 100;
    t.nStallMs = 1000;
    return t;
}

// A file that cannot be opened reads as empty, so a missing file shows up as a failed comparison.
QByteArray ReadAll(const QString& path)
{
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

// Common ground of the check tests: a running server, settings that name its port and the public
// half of m_keys, and a folder with an installed program. Reports gather in m_reports until a test
// clears them.
class UpdateCheck : public ::testing::Test {
protected:
    void SetUp() override
    {
        // A fatal failure in SetUp makes googletest skip the test body, which could not work
        // without the server.
        ASSERT_TRUE(m_server.IsRunning());
        WriteUpdateSettings(QStringLiteral("127.0.0.1"), m_server.Port(), m_keys.PublicHex());
    }
    void TearDown() override { ClearUpdateSettings(); }

    // The update list as the maker publishes it: with its signature beside it.
    void PublishList(const QByteArray& list, const QByteArray& signedBytes = QByteArray())
    {
        m_server.WriteFile(kListFile, list);
        // Null means that the list itself is signed. Other bytes give a genuine signature by the
        // right key that does not fit the list served.
        m_server.WriteFile(kListFile + QLatin1String(".sig"), m_keys.Sign(signedBytes.isNull() ? list : signedBytes));
    }

    // One check as Upkeeper runs it, with error reports collected.
    bool Check(CUpdateHelper& helper)
    {
        // Set before connecting, because ConnectToServer can already report, as it does for an
        // unusable host.
        helper.SetTimeouts(QuickTimeouts());
        helper.SetErrorReporter([this](const QString& text) { m_reports << text; });
        // A failed step ends the check with false, the same answer as for a list that is not
        // newer. Tests tell the two apart by the reports, the verdict and the server version.
        if (!helper.ConnectToServer(true) || !helper.RequestUpdateList(true))
            return false;
        return helper.IsNewerVersion();
    }

    CTestKeyPair m_keys;
    // Becomes the current directory, where the helper finds the installed program, version 1.860.
    CProgramFolder m_folder;
    CTestHttpServer m_server;
    QStringList m_reports;
};

struct ListCase {
    const char* name;
    // A plain pointer, so the text must outlive the table; kNewerList does, as a constant of this
    // file.
    const char* list;
    bool newer;
    const char* serverVersion;
};

// Only the parameter interface is added, because TestWithParam would bring in ::testing::Test a
// second time.
class UpdateListVersions : public UpdateCheck, public ::testing::WithParamInterface<ListCase> {};

// A list that is not newer is an ordinary answer, so no row may cause a report.
TEST_P(UpdateListVersions, ComparedWithTheInstalledVersion)
{
    const ListCase& c = GetParam();
    PublishList(c.list);
    CUpdateHelper helper;
    EXPECT_EQ(Check(helper), c.newer);
    EXPECT_EQ(helper.GetLocalVersion(), QStringLiteral("1.860"));
    EXPECT_EQ(helper.GetServerVersion(), QString::fromLatin1(c.serverVersion));
    EXPECT_TRUE(m_reports.isEmpty());
}

// Versions are compared as decimal numbers: 1.9 is above 1.860 although 9 is less than 860, and
// 1.86 equals it. Without a VERSION in [Snapmend] the server version is 1.000, which is below the
// installed one. Text that is not a number is handed on as served, but does not count as newer.
INSTANTIATE_TEST_SUITE_P(
    Table, UpdateListVersions,
    ::testing::Values(ListCase{"same_number", "[Snapmend]\nVERSION=1.86\n", false, "1.86"},
                      ListCase{"newer", kNewerList.constData(), true, "1.870"},
                      ListCase{"shorter_but_greater", "[Snapmend]\nVERSION=1.9\n", true, "1.9"},
                      ListCase{"components_do_not_count", "[Snapmend]\nVERSION=1.100\n", false, "1.100"},
                      ListCase{"no_section", "VERSION=9.0\n", false, "1.000"},
                      ListCase{"other_section", "[Other]\nVERSION=9.0\n", false, "1.000"},
                      ListCase{"empty_list", "", false, "1.000"},
                      ListCase{"quoted_and_blanks", "[snapmend]\n  version = \"1.95\"\n", true, "1.95"},
                      ListCase{"not_a_number", "[Snapmend]\nVERSION=new\n", false, "new"}),
    [](const auto& info) { return std::string(info.param.name); });

// The stored file and the verified list must equal the served bytes, line ends included, since the
// signature covers exactly those. The list is requested first and its signature second, with no
// other request.
TEST_F(UpdateCheck, ListIsKeptInTheTemporaryFolderAndRequestedAsWritten)
{
    PublishList(kNewerList);
    CUpdateHelper helper;
    EXPECT_TRUE(Check(helper));
    EXPECT_EQ(helper.GetTempFolder(), QDir::tempPath() + QLatin1Char('/'));
    EXPECT_EQ(helper.GetUpdateListPath(), helper.GetTempFolder() + QStringLiteral("snapmend_update.ini"));
    EXPECT_EQ(ReadAll(helper.GetUpdateListPath()), kNewerList);
    EXPECT_EQ(helper.GetVerifiedList(), kNewerList);
    // Fatal, so that files[0] below exists.
    ASSERT_EQ(helper.GetUpdateList().files.size(), 1u);
    EXPECT_TRUE(helper.GetUpdateList().files[0].HasChecksum());
    EXPECT_EQ(m_server.Requests(), (QStringList{kListRequest, kSignatureRequest}));
}

// The client cannot know the size beforehand and must accept the list all the same. It names no
// file, so it needs no checksum.
TEST_F(UpdateCheck, ListWithoutContentLength)
{
    PublishList("[Snapmend]\nVERSION=1.870\n");
    m_server.SetRoute(kListRequest, QJsonObject{{QStringLiteral("no_length"), true}});
    CUpdateHelper helper;
    EXPECT_TRUE(Check(helper));
}

// An error page is not a list: refused, reported when asked, and nothing is stored or read.
TEST_F(UpdateCheck, ErrorPagesAreRefused)
{
    PublishList(kNewerList);
    for (int status : {404, 500, 403}) {
        m_server.SetRoute(kListRequest, QJsonObject{{QStringLiteral("status"), status}});
        // The path is the same for each helper, so a list left there earlier would spoil the check
        // below that nothing was stored.
        QFile::remove(QDir::tempPath() + QStringLiteral("/snapmend_update.ini"));
        m_reports.clear();
        CUpdateHelper helper;
        EXPECT_FALSE(Check(helper)) << status;
        EXPECT_TRUE(helper.GetServerVersion().isEmpty());
        EXPECT_FALSE(QFile::exists(helper.GetUpdateListPath()));
        // One failed check gives one report; the assertion is fatal because front() needs an
        // entry.
        ASSERT_EQ(m_reports.size(), 1);
        EXPECT_TRUE(m_reports.front().contains(QString::number(status))) << m_reports.front().toStdString();
    }
    m_reports.clear();
}

// The target holds a list with a newer version, so following the redirection would be tempting.
// The single recorded request shows that neither the target nor the signature was asked for.
TEST_F(UpdateCheck, RedirectionsAreNotFollowed)
{
    m_server.WriteFile(QStringLiteral("elsewhere.ini"), kNewerList);
    m_server.SetRoute(kListRequest, QJsonObject{{QStringLiteral("redirect"), QStringLiteral("/elsewhere.ini")}});
    CUpdateHelper helper;
    EXPECT_FALSE(Check(helper));
    EXPECT_TRUE(helper.GetServerVersion().isEmpty());
    EXPECT_EQ(m_server.Requests(), QStringList{kListRequest});
    m_reports.clear();
}

// What a network attacker could serve instead of the maker's list: each is refused, and
// an unsigned list is not even stored.
struct RefusedListCase {
    const char* name;
    QByteArray list;
    QByteArray signedBytes;   // null: the list itself
    // The signature file is still published, but its route answers 404.
    bool noSignature;
    UpdateListVerdict verdict;
};

class RefusedLists : public UpdateCheck, public ::testing::WithParamInterface<RefusedListCase> {};

TEST_P(RefusedLists, AreNotBelieved)
{
    const RefusedListCase& c = GetParam();
    PublishList(c.list, c.signedBytes);
    if (c.noSignature)
        m_server.SetRoute(kSignatureRequest, QJsonObject{{QStringLiteral("status"), 404}});
    CUpdateHelper helper;
    EXPECT_FALSE(Check(helper));
    EXPECT_EQ(helper.GetListVerdict(), c.verdict);
    EXPECT_TRUE(helper.GetVerifiedList().isEmpty());
    EXPECT_TRUE(helper.GetUpdateList().files.empty());
    // A correctly signed list is stored even when its version or its missing checksum gets it
    // refused; a bad signature leaves no file.
    EXPECT_EQ(QFile::exists(helper.GetUpdateListPath()), c.verdict != UpdateListVerdict::BadSignature);
    // The refusal shows in the verdict and not as a report, although Check() asks for reports.
    EXPECT_TRUE(m_reports.isEmpty());
    // Removed so that the silent check below does not start with the file of the first one.
    QFile::remove(helper.GetUpdateListPath());
    // Snapmend's silent check at start-up answers the same.
    EXPECT_FALSE(CUpdateHelper::CheckForUpdate());
}

// Each row has a single fault. The second signs the list plus one blank, so the key is right and
// the bytes are not. The older list has its checksum and fails only because 1.850 is below 1.860;
// the last is newer and lacks only the checksum.
INSTANTIATE_TEST_SUITE_P(
    Table, RefusedLists,
    ::testing::Values(
        RefusedListCase{"no_signature", kNewerList, {}, true, UpdateListVerdict::BadSignature},
        RefusedListCase{"signature_of_other_bytes", kNewerList, kNewerList + " ", false,
                        UpdateListVerdict::BadSignature},
        RefusedListCase{"older_version", "[Snapmend]\r\nVERSION=1.850\r\nFILE0=/update_v1/snapmend\r\n" +
                                             ChecksumLines(0, "old program"),
                        {}, false, UpdateListVerdict::NotNewer},
        RefusedListCase{"list_without_checksums", "[Snapmend]\r\nVERSION=1.870\r\nFILE0=/update_v1/snapmend\r\n", {},
                        false, UpdateListVerdict::FileWithoutChecksum}),
    [](const auto& info) { return std::string(info.param.name); });

// The signature is well formed and fits the list, but comes from a new key pair and not from the
// one in the settings. The empty server version shows that nothing is taken from such a list.
TEST_F(UpdateCheck, ListSignedWithAnotherKeyIsRefused)
{
    m_server.WriteFile(kListFile, kNewerList);
    m_server.WriteFile(kListFile + QLatin1String(".sig"), CTestKeyPair().Sign(kNewerList));
    CUpdateHelper helper;
    EXPECT_FALSE(Check(helper));
    EXPECT_EQ(helper.GetListVerdict(), UpdateListVerdict::BadSignature);
    EXPECT_TRUE(helper.GetServerVersion().isEmpty());
}

// Without an installed version there is nothing to compare with, so both the helper and the static
// check must stop before the first request.
TEST_F(UpdateCheck, MissingProgramFileMeansNoNetworkAccess)
{
    CProgramFolder empty(false);
    m_server.WriteFile(kListFile, "[Snapmend]\nVERSION=9.0\n");
    CUpdateHelper helper;
    EXPECT_FALSE(Check(helper));
    EXPECT_TRUE(helper.GetLocalVersion().isEmpty());
    EXPECT_FALSE(CUpdateHelper::CheckForUpdate());
    EXPECT_TRUE(m_server.Requests().isEmpty());
}

// The program file exists here but yields no version, which must count the same as a missing file.
TEST_F(UpdateCheck, ProgramFileWithoutVersionMeansNoNetworkAccess)
{
    CProgramFolder folder(false);
    QFile::copy(QStringLiteral("/bin/true"), folder.FilePath(QStringLiteral("snapmend")));
    m_server.WriteFile(kListFile, "[Snapmend]\nVERSION=9.0\n");
    EXPECT_FALSE(CUpdateHelper::CheckForUpdate());
    EXPECT_TRUE(m_server.Requests().isEmpty());
}

TEST_F(UpdateCheck, UnreachableServerIsReportedOnlyWhenAsked)
{
    // Replaces the port from SetUp with one where nobody listens, so the connection is refused at
    // once and no time-out is involved.
    WriteUpdateSettings(QStringLiteral("127.0.0.1"), ClosedLocalPort());
    CUpdateHelper helper;
    helper.SetTimeouts(QuickTimeouts());
    helper.SetErrorReporter([this](const QString& text) { m_reports << text; });
    ASSERT_TRUE(helper.ConnectToServer(true)); // nothing is sent before the request
    // The same request fails twice; only the flag differs, and with it whether a report is made.
    EXPECT_FALSE(helper.RequestUpdateList(false));
    EXPECT_TRUE(m_reports.isEmpty());
    EXPECT_FALSE(helper.RequestUpdateList(true));
    ASSERT_EQ(m_reports.size(), 1);
    // The first letter is left out so that "Connect" and "connect" both match.
    EXPECT_TRUE(m_reports.front().contains(QStringLiteral("onnect"))) << m_reports.front().toStdString();
    EXPECT_FALSE(helper.IsNewerVersion());
    EXPECT_FALSE(CUpdateHelper::CheckForUpdate());
}

// A listener whose queue is full: connection attempts get no answer at all.
class CSilentListener {
public:
    // Listens with a backlog of 0 and fills the queue with one connection of its own. Linux then
    // leaves further attempts unanswered instead of refusing them, so a client runs into its
    // time-out. The port stays 0 when a step fails.
    CSilentListener()
    {
        m_listener = socket(AF_INET, SOCK_STREAM, 0);
        // Zeroed, so the port is 0 and the system picks a free one when binding.
        sockaddr_in addr{};
        addr.sin_family = AF_INET;
        addr.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        socklen_t length = sizeof(addr);
        // getsockname has to follow bind: it replaces the 0 in addr with the real port, which the
        // filler connects to below.
        if (bind(m_listener, reinterpret_cast<sockaddr*>(&addr), sizeof(addr)) != 0 || listen(m_listener, 0) != 0 ||
            getsockname(m_listener, reinterpret_cast<sockaddr*>(&addr), &length) != 0)
            return;
        m_nPort = ntohs(addr.sin_port);
        m_filler = socket(AF_INET, SOCK_STREAM, 0);
        // This connection is not accepted anywhere, so it occupies the queue for as long as the
        // object lives.
        if (connect(m_filler, reinterpret_cast<sockaddr*>(&addr), sizeof(addr)) != 0)
            m_nPort = 0;
    }
    ~CSilentListener()
    {
        // After an early return the filler is still -1, for which close merely returns an error.
        close(m_filler);
        close(m_listener);
    }
    int Port() const { return m_nPort; }

private:
    int m_listener = -1;
    int m_filler = -1;
    int m_nPort = 0;
};

// The expected time is 400 + 100 + 400 = 900 ms. The lower bound of 850 allows for coarse timers,
// yet a single attempt (400) or a retry without the pause (800) would fall below it.
TEST_F(UpdateCheck, ConnectionTimeOutIsRetriedOnce)
{
    CSilentListener listener;
    ASSERT_NE(listener.Port(), 0);
    WriteUpdateSettings(QStringLiteral("127.0.0.1"), listener.Port());
    CUpdateHelper helper;
    HttpTimeouts timeouts = QuickTimeouts();
    timeouts.nConnectMs = 400;
    helper.SetTimeouts(timeouts);
    ASSERT_TRUE(helper.ConnectToServer(false));
    QElapsedTimer timer;
    timer.start();
    EXPECT_FALSE(helper.RequestUpdateList(false));
    // Two attempts of 0.4 s and the pause between them; far from any endless wait.
    EXPECT_GE(timer.elapsed(), 850);
    EXPECT_LT(timer.elapsed(), 5000);
}

// The server can be reached but holds its answer back, so the stall limit of 1000 ms must end the
// wait, not the one for connecting.
TEST_F(UpdateCheck, SilentServerIsGivenUp)
{
    PublishList("[Snapmend]\nVERSION=9.0\n");
    m_server.SetRoute(kListRequest, QJsonObject{{QStringLiteral("stall"), 6}});
    CUpdateHelper helper;
    QElapsedTimer timer;
    timer.start();
    EXPECT_FALSE(Check(helper));
    EXPECT_LT(timer.elapsed(), 5000);
    EXPECT_EQ(m_reports.size(), 1);
}

// 2 << 20 is 2 MiB of semicolons, which is one comment line to the profile reader. The list is
// signed and newer, so its size is the only ground for refusing it.
TEST_F(UpdateCheck, OversizedListIsRefused)
{
    PublishList("[Snapmend]\nVERSION=9.0\n" + QByteArray(2 << 20, ';'));
    CUpdateHelper helper;
    EXPECT_FALSE(Check(helper));
}

// No helper is prepared here: host, port and key all come from the stored settings. The second
// list equals the installed 1.860 and is therefore no update.
TEST_F(UpdateCheck, CheckForUpdateUsesTheSettings)
{
    PublishList("[Snapmend]\nVERSION=1.870\n");
    EXPECT_TRUE(CUpdateHelper::CheckForUpdate());
    PublishList("[Snapmend]\nVERSION=1.860\n");
    EXPECT_FALSE(CUpdateHelper::CheckForUpdate());
}

// A host name cannot hold "/" or "?", so the setting is refused on connecting, before any request
// is made.
TEST_F(UpdateCheck, UnusableHostSettingIsReported)
{
    WriteUpdateSettings(QStringLiteral("evil.example/x?"), 80);
    CUpdateHelper helper;
    helper.SetErrorReporter([this](const QString& text) { m_reports << text; });
    EXPECT_FALSE(helper.ConnectToServer(true));
    EXPECT_EQ(m_reports.size(), 1);
}

TEST(ProgramFolder, CurrentDirectoryFirstThenTheProgramsFolder)
{
    CProgramFolder first;  // has snapmend
    CProgramFolder second; // has snapmend too, and is the current directory now
    CProgramFolder none(false);
    QString version;
    // Both folders hold the program, so the order of the list decides and not which one is the
    // current directory.
    EXPECT_EQ(CUpdateHelper::FindProgramFolder({first.Path(), second.Path()}, &version), first.Path());
    EXPECT_EQ(version, QStringLiteral("1.860"));
    EXPECT_EQ(CUpdateHelper::FindProgramFolder({none.Path(), second.Path()}, &version), second.Path());
    EXPECT_EQ(version, QStringLiteral("1.860"));
    // Without a program the folder still comes back. The variable holds 1.860 from the call
    // before, so the check below also shows that it is cleared.
    EXPECT_EQ(CUpdateHelper::FindProgramFolder({none.Path()}, &version), none.Path());
    EXPECT_TRUE(version.isEmpty());
    const QStringList candidates = CUpdateHelper::ProgramFolderCandidates();
    ASSERT_EQ(candidates.size(), 2);
    EXPECT_EQ(candidates[0], QDir::currentPath());
    EXPECT_EQ(candidates[1], QCoreApplication::applicationDirPath());
}

// StartUpdater runs "upkeeper" from the current directory when none lies beside the
// running program; a stand-in script records its arguments.
TEST(StartUpdater, QuietAddsTheSingleArgumentQ)
{
    CProgramFolder folder(false);
    const QString record = folder.FilePath(QStringLiteral("arguments.txt"));
    // The script writes the number of arguments and then each argument, with "|" after each, so a
    // lone q gives "1|q|". It writes to another name and renames the result, so the waiting loop
    // cannot read a half-written record.
    folder.WriteFile(QStringLiteral("upkeeper"),
                     "#!/bin/sh\nprintf '%s|' \"$#\" \"$@\" > \"$PWD/arguments.tmp\" && mv \"$PWD/arguments.tmp\" \"$PWD/arguments.txt\"\n");
    QFile::setPermissions(folder.FilePath(QStringLiteral("upkeeper")), QFileDevice::ReadOwner | QFileDevice::ExeOwner);

    for (const bool quiet : {true, false}) {
        // Otherwise the second pass would at once find and read the record of the first.
        QFile::remove(record);
        ASSERT_TRUE(CUpdateHelper::StartUpdater(quiet));
        QElapsedTimer timer;
        timer.start();
        // The updater runs as a process of its own, so the record is polled for up to 10 s. If it
        // does not appear, ReadAll gives an empty text and the comparison fails.
        while (!QFile::exists(record) && timer.elapsed() < 10000)
            QThread::msleep(20);
        EXPECT_EQ(ReadAll(record), quiet ? QByteArray("1|q|") : QByteArray("0|")) << quiet;
    }
}

// The empty folder is both the current directory and the whole PATH, so an upkeeper installed on
// the machine is not found either. PATH is put back afterwards because it belongs to the whole
// test process.
TEST(StartUpdater, FailsWithoutAnUpdater)
{
    CProgramFolder folder(false);
    const QByteArray path = qgetenv("PATH");
    qputenv("PATH", folder.Path().toLocal8Bit());
    EXPECT_FALSE(CUpdateHelper::StartUpdater(false));
    qputenv("PATH", path);
}

} // namespace
