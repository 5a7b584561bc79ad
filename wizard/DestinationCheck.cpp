#include "wizard/DestinationCheck.h"

#include "app/Language.h"
#include "engine/Driver.h"
#include "engine/Localization.h"
#include "platform/DestinationFolder.h"

#include <QDir>
#include <QFileInfo>

#include <sys/stat.h>
#include <sys/sysmacros.h>

namespace {

QString g_scannedDisk;

// The disk that holds the block device numbered dev: /sys/dev/block/M:m points at the
// device's folder; a partition's folder lies inside its disk's folder.
QString DiskOfDeviceNumber(dev_t dev)
{
    const QString link = QStringLiteral("/sys/dev/block/%1:%2").arg(major(dev)).arg(minor(dev));
    const QFileInfo info(link);
    if (!info.exists())
        return {};
    const QString target = info.canonicalFilePath();
    if (QFileInfo::exists(target + QStringLiteral("/partition")))
        return QFileInfo(QFileInfo(target).path()).fileName();
    return QFileInfo(target).fileName();
}

} // namespace

QString DiskOfBlockDevice(const QString& devicePath)
{
    struct stat info {};
    if (::stat(QFile::encodeName(devicePath).constData(), &info) != 0 || !S_ISBLK(info.st_mode))
        return {};
    return DiskOfDeviceNumber(info.st_rdev);
}

QString DiskOfFolder(const QString& folder)
{
    // The folder may not exist yet: its nearest existing parent tells the file system.
    QString path = QDir::cleanPath(QFileInfo(folder).absoluteFilePath());
    struct stat info {};
    while (::stat(QFile::encodeName(path).constData(), &info) != 0) {
        const QString parent = QFileInfo(path).path();
        if (parent == path)
            return {};
        path = parent;
    }
    return DiskOfDeviceNumber(info.st_dev);
}

void RecordScannedDevice(const CDriver* driver)
{
    g_scannedDisk = driver ? DiskOfBlockDevice(QString::fromStdString(driver->m_strDevicePath)) : QString();
}

bool IsOnScannedDevice(const QString& folder)
{
    if (g_scannedDisk.isEmpty())
        return false;
    return DiskOfFolder(folder) == g_scannedDisk;
}

QString PrepareDestination(const QString& folder)
{
    std::string reason;
    const EDestinationState state = PrepareDestinationFolder(QFile::encodeName(folder).toStdString(), reason);
    if (state == EDestinationState::READY)
        return {};
    const QString shown = QDir::toNativeSeparators(QDir::cleanPath(folder));
    QString pattern;
    if (state == EDestinationState::NOT_WRITABLE) {
        pattern = LoadLangQString("IDS_WIZARD_MSG8",
            QStringLiteral("Pictures cannot be saved in the folder '%s':\n%s\nPlease select another location."));
    } else {
        pattern = LoadLangQString("IDS_WIZARD_MSG7",
            QStringLiteral("The folder '%s' cannot be created:\n%s\nPlease select another location."));
    }
    return QString::fromStdString(
        FormatLangText(pattern.toStdString(), {shown.toStdString(), QString::fromLocal8Bit(reason).toStdString()}));
}
