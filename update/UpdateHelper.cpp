/*
 * Finds out whether the update server offers a newer version, fetches files from it and starts the
 * updater program. The calls build on each other: ConnectToServer finds the installed version and
 * sets the server, RequestUpdateList fetches the list and its signature into memory, and
 * IsNewerVersion judges and consumes them. CheckForUpdate runs the three in that order without
 * reporting errors. Download needs a successful ConnectToServer but no list.
 */
#include "update/UpdateHelper.h"

#include "update/VersionNote.h"

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QProcess>
#include <QStandardPaths>

#include <cerrno>
#include <cstdio>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#ifndef SNAPMEND_VERSION_TEXT
#define SNAPMEND_VERSION_TEXT "0"
#endif

namespace {

// The list itself is tiny; its signature is 64 bytes.
constexpr qsizetype MAX_UPDATE_LIST_BYTES = 1 << 20;
constexpr qsizetype MAX_SIGNATURE_BYTES = 4096;

// Goes through Qt's file name encoding, so the path has the same bytes that QFile would use.
std::filesystem::path ToPath(const QString& text)
{
    return std::filesystem::path(QFile::encodeName(text).toStdString());
}

QString WithSlash(QString folder)
{
    if (!folder.endsWith(QLatin1Char('/')))
        folder += QLatin1Char('/');
    return folder;
}

std::string UserAgent()
{
    // Without an application object, or with an unnamed one, the fixed name is used.
    QString name = QCoreApplication::instance() ? QCoreApplication::applicationName() : QString();
    if (name.isEmpty())
        name = QStringLiteral("snapmend");
    return (name + QLatin1Char('/') + QLatin1String(SNAPMEND_VERSION_TEXT)).toStdString();
}

// Replaces path with bytes through a fresh file beside it and one rename, so a reader
// never sees half a list and a link planted under the name is replaced, not followed.
bool ReplaceFileContents(const QString& path, const QByteArray& bytes)
{
    const QByteArray target = QFile::encodeName(path);
    // The temporary file sits in the target's folder because rename cannot cross file systems.
    // mkstemp writes the chosen name into pattern, which the later calls rely on.
    QByteArray pattern = target + ".XXXXXX";
    const int fd = mkstemp(pattern.data());
    if (fd < 0)
        return false;
    bool ok = true;
    const char* p = bytes.constData();
    qsizetype left = bytes.size();
    while (ok && left > 0) {
        const ssize_t n = write(fd, p, static_cast<size_t>(left));
        // A signal that interrupts the write is no failure; the same bytes are tried again.
        if (n < 0 && errno == EINTR)
            continue;
        // A write may take fewer bytes than asked, so p and left advance by n. Zero counts as
        // failure, or the loop might never end.
        ok = n > 0;
        if (ok) {
            p += n;
            left -= n;
        }
    }
    // mkstemp creates the file readable by its owner alone; this lets other users read the list.
    ok = ok && fchmod(fd, 0644) == 0;
    // close stands first so that it runs even after a failure; its own error counts too, as a late
    // write error may show up there.
    ok = (close(fd) == 0) && ok;
    ok = ok && std::rename(pattern.constData(), target.constData()) == 0;
    // Removes the temporary file after a failure; the old target is then still in place.
    if (!ok)
        unlink(pattern.constData());
    return ok;
}

// Collects a small answer's bytes, up to a sane size; only an answer of 200 counts.
class CSmallFileReceiver : public IHttpReceiver {
public:
    CSmallFileReceiver(QByteArray& out, qsizetype nLimit) : m_out(out), m_nLimit(nLimit) {}
    bool OnHead(const HttpResponseHead& head) override
    {
        m_nStatus = head.nStatus;
        // Any other status ends the transfer before its body, so an error page never lands in the
        // buffer.
        return head.nStatus == 200;
    }
    bool OnData(const char* pData, size_t nBytes) override
    {
        // Tested before appending, so the buffer never exceeds the limit; a block that would cross
        // it is refused whole.
        if (m_out.size() + static_cast<qsizetype>(nBytes) > m_nLimit) {
            m_bTooLarge = true;
            return false;
        }
        m_out.append(pData, static_cast<qsizetype>(nBytes));
        return true;
    }
    bool TooLarge() const { return m_bTooLarge; }
    long Status() const { return m_nStatus; }

private:
    // Refers to the caller's array, which must outlive the receiver and is not emptied here.
    QByteArray& m_out;
    qsizetype m_nLimit;
    bool m_bTooLarge = false;
    long m_nStatus = 0;
};

} // namespace

CUpdateHelper::CUpdateHelper() : CUpdateHelper(CUpdateSettings::Load()) {}

CUpdateHelper::CUpdateHelper(const CUpdateSettings& settings) : m_settings(settings), m_session(UserAgent()) {}

CUpdateHelper::~CUpdateHelper() = default;

void CUpdateHelper::SetEventPump(std::function<void()> fnPump)
{
    m_session.SetEventPump(std::move(fnPump));
}

void CUpdateHelper::SetTimeouts(const HttpTimeouts& timeouts)
{
    m_session.SetTimeouts(timeouts);
}

void CUpdateHelper::Report(bool bReportErrors, const QString& strText) const
{
    if (bReportErrors && m_fnReport)
        m_fnReport(strText);
}

QStringList CUpdateHelper::ProgramFolderCandidates()
{
    QStringList folders{QDir::currentPath()};
    if (QCoreApplication::instance())
        folders << QCoreApplication::applicationDirPath();
    return folders;
}

// The first folder whose program file yields a version wins. If none does, the version comes back
// empty and the first candidate is returned anyway, so callers must tell "not found" by the
// version, not by the folder.
QString CUpdateHelper::FindProgramFolder(const QStringList& candidates, QString* pVersion)
{
    for (const QString& folder : candidates) {
        const QString programFile = WithSlash(folder) + QLatin1String(PROGRAM_FILE_NAME);
        if (const auto version = ReadEmbeddedVersion(ToPath(programFile))) {
            if (pVersion)
                *pVersion = QString::fromStdString(*version);
            return WithSlash(folder);
        }
    }
    if (pVersion)
        pVersion->clear();
    return candidates.isEmpty() ? WithSlash(QDir::currentPath()) : WithSlash(candidates.front());
}

bool CUpdateHelper::ConnectToServer(bool bReportErrors)
{
    // Reset first, so a failed second attempt does not leave the earlier connection state behind.
    m_bConnected = false;
    m_strTempFolder = WithSlash(QDir::tempPath());
    m_strProgramFolder = FindProgramFolder(ProgramFolderCandidates(), &m_strLocalVersion);
    if (m_strLocalVersion.isEmpty())
        return false; // nothing installed to compare with: no network access

    std::string error;
    if (!m_session.Open(m_settings.strHost.toStdString(), m_settings.nPort, &error)) {
        Report(bReportErrors, QString::fromStdString(error));
        return false;
    }
    // Means that host and port were accepted; the server is not contacted until the first Get.
    m_bConnected = true;
    return true;
}

bool CUpdateHelper::RequestUpdateList(bool bReportErrors)
{
    // Drops the previous answer up front, so IsNewerVersion cannot judge an old list after a
    // failed request.
    m_bHaveResponse = false;
    m_response.clear();
    m_signature.clear();
    if (!m_bConnected)
        return false;
    CSmallFileReceiver receiver(m_response, MAX_UPDATE_LIST_BYTES);
    const HttpResult result = m_session.Get(UPDATE_LIST_PATH, receiver);
    if (result.eOutcome != HttpOutcome::Completed || receiver.Status() != 200) {
        m_response.clear();
        // Comes before the other cases because refusing a block also ends the request as Stopped;
        // otherwise the message would blame an answer of 200.
        if (receiver.TooLarge())
            Report(bReportErrors, QStringLiteral("The update server sent an update list that is far too large."));
        else if (result.eOutcome == HttpOutcome::NetworkError)
            Report(bReportErrors, QString::fromStdString(result.strError));
        else
            Report(bReportErrors,
                   QStringLiteral("The update server has no update list (it answered %1).").arg(receiver.Status()));
        return false;
    }

    CSmallFileReceiver signatureReceiver(m_signature, MAX_SIGNATURE_BYTES);
    const HttpResult signature = m_session.Get(UPDATE_LIST_SIGNATURE_PATH, signatureReceiver);
    // A network failure says nothing about whether a signature exists, so the whole request fails
    // and can be repeated. A missing signature is handled separately below.
    if (signature.eOutcome == HttpOutcome::NetworkError) {
        m_response.clear();
        m_signature.clear();
        Report(bReportErrors, QString::fromStdString(signature.strError));
        return false;
    }
    // Also discards a partial signature left by a transfer that was cut off for its size.
    if (signature.eOutcome != HttpOutcome::Completed || signatureReceiver.Status() != 200)
        m_signature.clear();   // no signature: the list fails its check
    m_bHaveResponse = true;
    return true;
}

bool CUpdateHelper::IsNewerVersion()
{
    if (!m_bHaveResponse)
        return false;
    // Takes the answer out of the members, so each one is judged once: a second call gives false
    // until RequestUpdateList succeeds again. The results of an earlier check are cleared with it.
    const QByteArray list = m_response;
    const std::vector<std::uint8_t> signature(m_signature.begin(), m_signature.end());
    m_bHaveResponse = false;
    m_response.clear();
    m_signature.clear();
    m_verifiedList.clear();
    m_updateList = CUpdateList();

    CUpdateList parsed;
    m_eListVerdict = CheckUpdateList(std::string_view(list.constData(), static_cast<size_t>(list.size())), signature,
                                     m_settings.publicKey, m_strLocalVersion.toStdString(), &parsed);
    // Leaves before the list file and the server version are touched, so a list with this verdict
    // reaches neither.
    if (m_eListVerdict == UpdateListVerdict::BadSignature)
        return false;
    m_strServerVersion = QString::fromStdString(parsed.strVersion);
    // The list is written for the remaining verdicts too, even when the result is false. If
    // writing fails, an accepted list also gives false, and m_verifiedList and m_updateList stay
    // empty.
    if (!ReplaceFileContents(GetUpdateListPath(), list))
        return false;
    if (m_eListVerdict != UpdateListVerdict::Accepted)
        return false;
    // Set for an accepted list alone, from the same bytes that were checked and not from the file
    // just written.
    m_verifiedList = list;
    m_updateList = std::move(parsed);
    return true;
}

HttpResult CUpdateHelper::Download(const QString& strServerPath, IHttpReceiver& receiver, bool bReportErrors)
{
    if (!m_bConnected) {
        // A new HttpResult already has NetworkError as its outcome, so only the text has to be
        // filled in.
        HttpResult result;
        result.strError = "There is no connection to the update server.";
        Report(bReportErrors, QString::fromStdString(result.strError));
        return result;
    }
    HttpResult result = m_session.Get(strServerPath.toStdString(), receiver);
    // Stopped is not reported, since the receiver itself ended the transfer; the caller sees it in
    // the result.
    if (result.eOutcome == HttpOutcome::NetworkError)
        Report(bReportErrors, QString::fromStdString(result.strError));
    return result;
}

bool CUpdateHelper::CheckForUpdate()
{
    // Uses its own helper with freshly loaded settings, so no other helper's state changes.
    CUpdateHelper helper;
    if (!helper.ConnectToServer(false))
        return false;
    if (!helper.RequestUpdateList(false))
        return false;
    return helper.IsNewerVersion();
}

bool CUpdateHelper::StartUpdater(bool bQuiet)
{
    const QString name = QLatin1String(UPDATER_FILE_NAME);
    QStringList candidates;
    // applicationDirPath needs an application object, hence the check.
    if (QCoreApplication::instance())
        candidates << WithSlash(QCoreApplication::applicationDirPath()) + name;
    candidates << WithSlash(QDir::currentPath()) + name;
    QString program;
    for (const QString& candidate : candidates) {
        const QFileInfo info(candidate);
        if (info.isFile() && info.isExecutable()) {
            program = info.absoluteFilePath();
            break;
        }
    }
    if (program.isEmpty())
        program = QStandardPaths::findExecutable(name);
    if (program.isEmpty())
        return false;
    QStringList arguments;
    if (bQuiet)
        arguments << QStringLiteral("q");
    // The updater runs detached and may outlive this process; true means that it was started, not
    // that it succeeded.
    return QProcess::startDetached(program, arguments, QDir::currentPath());
}
