/*
 * Fetches one listed file into a ".upg" copy, checks it and renames it over its target.
 * DownloadFile drives the work: it refuses a bad path or a missing checksum before any request,
 * then passes a CUpgReceiver to the helper, whose OnHead must succeed before OnData can write and
 * hash. The receiver records why it stopped, and DownloadFile turns that into a message and a
 * result. The copy has to be closed, compared with the list and verified against the signature
 * from FetchSignature, in that order, before the rename.
 */
#include "updater/FileDownloader.h"

#include "update/Sha256.h"
#include "update/Signature.h"
#include "update/UpdateHelper.h"
#include "update/UpdateList.h"
#include "updater/FileNames.h"

#include <QByteArray>
#include <QFile>

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace {

constexpr qsizetype MAX_SIGNATURE_FILE_BYTES = 4096;

// Writes the download into name + ".upg": created afresh (a link planted under that name
// is not followed), readable by others, writable by the owner only. Takes no more bytes
// than the list gives for the file, and hashes them as they come.
class CUpgReceiver : public IHttpReceiver {
public:
    CUpgReceiver(QByteArray upgPath, std::uint64_t nListedSize, IUpdateView& view)
        : m_upgPath(std::move(upgPath)), m_nListedSize(nListedSize), m_view(view)
    {
    }
    ~CUpgReceiver() override { Close(); }

    enum class Failure { None, NotFound, ServerError, CannotCreate, CannotWrite, NotAsListed };

    // Checks that need no file come first, so a 404, a server error or a wrong length leaves an
    // earlier ".upg" untouched and Created() false.
    bool OnHead(const HttpResponseHead& head) override
    {
        m_nStatus = head.nStatus;
        if (head.nStatus == 404) {
            m_eFailure = Failure::NotFound;
            return false;
        }
        if (head.nStatus < 200 || head.nStatus > 299) {
            m_eFailure = Failure::ServerError;
            return false;
        }
        m_nLength = head.nContentLength;
        // A negative length is taken as not given; the size is then enforced by OnData and by the
        // final comparison in DownloadFile.
        if (m_nLength >= 0 && static_cast<std::uint64_t>(m_nLength) != m_nListedSize) {
            m_eFailure = Failure::NotAsListed;
            return false;
        }
        // A copy left by an earlier run has to go first, because O_EXCL below fails when the name
        // exists. A name that is already absent (ENOENT) is fine.
        if (unlink(m_upgPath.constData()) != 0 && errno != ENOENT) {
            m_nErrno = errno;
            m_eFailure = Failure::CannotCreate;
            return false;
        }
        m_fd = open(m_upgPath.constData(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0644);
        if (m_fd < 0) {
            m_nErrno = errno;
            m_eFailure = Failure::CannotCreate;
            return false;
        }
        m_bCreated = true;
        return true;
    }

    bool OnData(const char* pData, size_t nBytes) override
    {
        // m_nReceived never passes the listed size, so the subtraction cannot wrap. With 1000
        // bytes listed and 900 received, a chunk of 100 is taken and one of 101 is refused before
        // any of it is hashed or written.
        if (nBytes > m_nListedSize - static_cast<std::uint64_t>(m_nReceived)) {
            m_eFailure = Failure::NotAsListed;
            return false;
        }
        // The whole chunk is hashed once, before the loop: write may take only a part of it or be
        // interrupted, and hashing inside the loop could count bytes twice.
        m_hash.Add(pData, nBytes);
        while (nBytes > 0) {
            const ssize_t n = write(m_fd, pData, nBytes);
            if (n < 0 && errno == EINTR)
                continue;
            if (n <= 0) {
                m_nErrno = n < 0 ? errno : ENOSPC;
                m_eFailure = Failure::CannotWrite;
                return false;
            }
            pData += n;
            nBytes -= static_cast<size_t>(n);
            m_nReceived += n;
        }
        // Without a known length, or with an empty file, the bar stays as it is, which also avoids
        // a division by zero. 500 of 2000 bytes give 25.
        if (m_nLength > 0)
            m_view.SetProgress(static_cast<int>(std::min<std::int64_t>(100, m_nReceived * 100 / m_nLength)));
        return true;
    }

    // Flushes and closes the copy; false when that fails.
    bool Close()
    {
        // A second call, such as the destructor's after DownloadFile's, finds no open file and
        // reports success, so the first call's result is the one to keep.
        if (m_fd < 0)
            return true;
        // fsync brings out write errors that the system had put off. close runs even when it
        // fails, so the descriptor is not leaked.
        bool ok = fsync(m_fd) == 0;
        ok = (close(m_fd) == 0) && ok;
        if (!ok)
            m_nErrno = errno;
        m_fd = -1;
        return ok;
    }

    Failure GetFailure() const { return m_eFailure; }
    long GetStatus() const { return m_nStatus; }
    int GetErrno() const { return m_nErrno; }
    std::uint64_t GetReceived() const { return static_cast<std::uint64_t>(m_nReceived); }
    // Whether name + ".upg" was made by this download (and so is this download's to delete).
    bool Created() const { return m_bCreated; }
    Sha256Digest FinishHash() { return m_hash.Finish(); }

private:
    QByteArray m_upgPath;
    std::uint64_t m_nListedSize;
    IUpdateView& m_view;
    CSha256 m_hash;
    int m_fd = -1;
    bool m_bCreated = false;
    std::int64_t m_nLength = -1;
    std::int64_t m_nReceived = 0;
    long m_nStatus = 0;
    int m_nErrno = 0;
    Failure m_eFailure = Failure::None;
};

class CMemoryReceiver : public IHttpReceiver {
public:
    bool OnHead(const HttpResponseHead& head) override
    {
        m_nStatus = head.nStatus;
        return head.nStatus == 200;
    }
    bool OnData(const char* pData, size_t nBytes) override
    {
        if (m_bytes.size() + static_cast<qsizetype>(nBytes) > MAX_SIGNATURE_FILE_BYTES)
            return false;
        m_bytes.append(pData, static_cast<qsizetype>(nBytes));
        return true;
    }
    QByteArray m_bytes;
    long m_nStatus = 0;
};

QString NotAsListedText(const QString& strServerPath)
{
    return strServerPath + QLatin1String(" does not match the update list; not installed");
}

// Makes the rename itself durable by flushing the folder. It is best effort: the new file is
// already in place, so failures are ignored.
void SyncFolder(const QByteArray& folder)
{
    const int fd = open(folder.constData(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (fd >= 0) {
        fsync(fd);
        close(fd);
    }
}

} // namespace

// True only when a completed 200 answer held exactly SIGNATURE_BYTES bytes. On a wrong size
// signature has been overwritten all the same, so callers go by the result.
bool CFileDownloader::FetchSignature(const QString& strServerPath, QByteArray& signature)
{
    CMemoryReceiver receiver;
    const HttpResult result = m_helper.Download(strServerPath + QLatin1String(".sig"), receiver, true);
    if (result.eOutcome != HttpOutcome::Completed || receiver.m_nStatus != 200)
        return false;
    signature = receiver.m_bytes;
    return signature.size() == static_cast<qsizetype>(SIGNATURE_BYTES);
}

DownloadResult CFileDownloader::DownloadFile(const CUpdateListFile& file)
{
    const QString strServerPath = QString::fromStdString(file.strServerPath);
    const QString name = FileNameFromServerPath(strServerPath);
    if (!IsAcceptableServerPath(strServerPath)) {
        m_view.SetStatus(QStringLiteral("Refused file name: ") + strServerPath);
        return DownloadResult::RefusedName;
    }
    if (!file.HasChecksum()) {
        m_view.SetStatus(NotAsListedText(strServerPath));
        return DownloadResult::NotAsListed;
    }
    const QString target = m_helper.GetProgramFolder() + name;
    const QByteArray targetPath = QFile::encodeName(target);
    const QByteArray upgPath = targetPath + ".upg";

    m_view.SetStatus(QStringLiteral("Downloading file: ") + strServerPath);
    CUpgReceiver receiver(upgPath, *file.size, m_view);
    const HttpResult result = m_helper.Download(strServerPath, receiver, true);
    // Closed here rather than by the destructor, because a failed flush must stop the install and
    // the signature check reads the file by its path.
    const bool closed = receiver.Close();

    // The receiver's own reason is looked at before the transfer's outcome, so a file it refused
    // is not reported as a network error.
    switch (receiver.GetFailure()) {
    case CUpgReceiver::Failure::NotFound:
        m_view.SetStatus(strServerPath + QLatin1String(" isn't exist"));
        return DownloadResult::NotFound;
    case CUpgReceiver::Failure::ServerError:
        m_view.SetStatus(QStringLiteral("Downloading file: %1 failed (server answer %2)")
                             .arg(strServerPath)
                             .arg(receiver.GetStatus()));
        return DownloadResult::ServerError;
    case CUpgReceiver::Failure::CannotCreate:
        m_view.ShowStopBox(QStringLiteral("Write file ") + target + QLatin1String(" error! \n File is using now, close it first"));
        return DownloadResult::CannotWrite;
    case CUpgReceiver::Failure::CannotWrite:
        unlink(upgPath.constData());
        m_view.ShowStopBox(QStringLiteral("Write file ") + target + QLatin1String(" error! \n") +
                           QString::fromLocal8Bit(std::strerror(receiver.GetErrno())));
        return DownloadResult::CannotWrite;
    case CUpgReceiver::Failure::NotAsListed:
        // A wrong length in the head stops the download before a file is made, so only a copy
        // created by this download is deleted.
        if (receiver.Created())
            unlink(upgPath.constData());
        m_view.SetStatus(NotAsListedText(strServerPath));
        return DownloadResult::NotAsListed;
    case CUpgReceiver::Failure::None:
        break;
    }
    if (result.eOutcome != HttpOutcome::Completed) {
        // The helper has shown the network error; a partial copy is worthless.
        unlink(upgPath.constData());
        return DownloadResult::NetworkError;
    }
    if (!closed) {
        unlink(upgPath.constData());
        m_view.ShowStopBox(QStringLiteral("Write file ") + target + QLatin1String(" error! \n") +
                           QString::fromLocal8Bit(std::strerror(receiver.GetErrno())));
        return DownloadResult::CannotWrite;
    }

    // Nothing unverified may take a program file's place: first the list's size and
    // SHA-256 (the list is signed, so a signed file served under another listed name or
    // from another release fails here), then the file's own signature.
    if (receiver.GetReceived() != *file.size || receiver.FinishHash() != *file.sha256) {
        unlink(upgPath.constData());
        m_view.SetStatus(NotAsListedText(strServerPath));
        return DownloadResult::NotAsListed;
    }
    // The signature is requested only for a copy that already matches the list, and && keeps
    // VerifyFileSignature from running without one.
    QByteArray signature;
    const bool verified =
        FetchSignature(strServerPath, signature) &&
        VerifyFileSignature(std::filesystem::path(upgPath.toStdString()),
                            std::vector<std::uint8_t>(signature.begin(), signature.end()),
                            m_helper.GetSettings().publicKey);
    if (!verified) {
        unlink(upgPath.constData());
        m_view.SetStatus(strServerPath + QLatin1String(" is not signed by Tarvex; not installed"));
        return DownloadResult::BadSignature;
    }

    // Replace an existing target in one step; the new file keeps the old one's permissions.
    struct stat targetInfo {};
    // lstat does not follow links, so even a dangling link counts as an existing target.
    if (lstat(targetPath.constData(), &targetInfo) != 0)
        return DownloadResult::KeptAsUpg; // a file new to this machine stays beside as ".upg"
    struct stat followed {};
    // Permissions come from the file behind a link and are set before the rename, so the target
    // never appears with the wrong ones. The mask drops the file type: 0100755 becomes 0755.
    if (stat(targetPath.constData(), &followed) == 0 && S_ISREG(followed.st_mode))
        chmod(upgPath.constData(), followed.st_mode & 07777);
    // rename replaces a link itself, not the file it points to. When it fails, for instance
    // because the target is a directory, the verified copy stays.
    if (std::rename(upgPath.constData(), targetPath.constData()) != 0)
        return DownloadResult::KeptAsUpg;
    SyncFolder(QFile::encodeName(m_helper.GetProgramFolder()));
    m_view.SetStatus(strServerPath + QLatin1String(" update completed"));
    return DownloadResult::Installed;
}
