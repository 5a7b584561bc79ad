#include "display/TempFiles.h"

#include <atomic>
#include <mutex>

#include <QCoreApplication>
#include <QDateTime>
#include <QDir>
#include <QFile>

namespace {

std::mutex g_tempLock;
QString g_tempDirectory;

QString WithSeparator(QString directory)
{
    if (!directory.endsWith(QLatin1Char('/')))
        directory += QLatin1Char('/');
    return directory;
}

} // namespace

QString TempDirectory()
{
    std::lock_guard<std::mutex> guard(g_tempLock);
    if (g_tempDirectory.isEmpty())
        return WithSeparator(QDir::tempPath());
    return g_tempDirectory;
}

void SetTempDirectory(const QString& directory)
{
    std::lock_guard<std::mutex> guard(g_tempLock);
    g_tempDirectory = directory.isEmpty() ? QString() : WithSeparator(directory);
}

QString CreateUniqueTempFile(const QString& directory, const QString& prefix)
{
    // Like the platform's numbered temporary names: start somewhere that differs
    // between processes and calls, then walk the 65,535 numbers until a name is free.
    static std::atomic<uint32_t> counter{0};
    const uint32_t start =
        uint32_t(QCoreApplication::applicationPid()) * 31u + uint32_t(QDateTime::currentMSecsSinceEpoch()) +
        counter.fetch_add(1) * 7919u;
    const QString folder = WithSeparator(directory);
    for (uint32_t step = 0; step < 0xFFFF; ++step) {
        const uint32_t number = (start + step) % 0xFFFF + 1;
        const QString path = folder + prefix + QString::number(number, 16).toUpper() + QStringLiteral(".tmp");
        QFile file(path);
        if (file.open(QIODevice::WriteOnly | QIODevice::NewOnly))
            return path;
        if (file.error() != QFileDevice::OpenError || !QDir(folder).exists())
            break;
        if (!QFile::exists(path))   // refused for another reason (rights): no point going on
            break;
    }
    return {};
}
