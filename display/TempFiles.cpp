#include "display/TempFiles.h"

#include <cerrno>
#include <cstdlib>
#include <mutex>
#include <random>

#include <fcntl.h>
#include <unistd.h>

#include <QByteArray>
#include <QDir>
#include <QFile>

namespace {

std::mutex g_tempLock;
QString g_base;      // empty: the system's temporary path
QString g_private;   // the folder made under it, once made

QString WithSeparator(QString directory)
{
    if (!directory.endsWith(QLatin1Char('/')))
        directory += QLatin1Char('/');
    return directory;
}

// Called with the lock held.
void RemovePrivateFolder()
{
    if (!g_private.isEmpty())
        QDir(g_private).removeRecursively();   // removes links themselves, never follows them
    g_private.clear();
}

} // namespace

QString TempDirectory()
{
    std::lock_guard<std::mutex> guard(g_tempLock);
    if (g_private.isEmpty()) {
        const QString base = WithSeparator(g_base.isEmpty() ? QDir::tempPath() : g_base);
        QByteArray pattern = QFile::encodeName(base + QStringLiteral("snapmend-XXXXXX"));
        // mkdtemp: a random name, created exclusively, mode 0700.
        if (const char* made = ::mkdtemp(pattern.data()))
            g_private = WithSeparator(QFile::decodeName(made));
    }
    return g_private;
}

void SetTempDirectory(const QString& base)
{
    std::lock_guard<std::mutex> guard(g_tempLock);
    RemovePrivateFolder();
    g_base = base;
}

void RemoveTempDirectory()
{
    std::lock_guard<std::mutex> guard(g_tempLock);
    RemovePrivateFolder();
}

QString CreateUniqueTempFile(const QString& directory, const QString& prefix)
{
    if (directory.isEmpty())
        return {};
    // Like the platform's numbered temporary names, but starting at a random number and
    // walking the 65,535 numbers from there until a name is free.
    std::random_device random;
    const uint32_t start = uint32_t(random()) % 0xFFFF;
    const QString folder = WithSeparator(directory);
    for (uint32_t step = 0; step < 0xFFFF; ++step) {
        const uint32_t number = (start + step) % 0xFFFF + 1;
        const QString path = folder + prefix + QString::number(number, 16).toUpper() + QStringLiteral(".tmp");
        const int fd = ::open(QFile::encodeName(path).constData(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC,
                              0600);
        if (fd >= 0) {
            ::close(fd);
            return path;
        }
        if (errno != EEXIST)
            break;   // a missing folder or no rights: no other number does better
    }
    return {};
}
