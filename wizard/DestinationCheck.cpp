/*
 * Ties the destination folder to the disk being scanned and turns folder failures into text for
 * the user. RecordScannedDevice keeps the scanned disk in one variable shared by the whole
 * program, and IsOnScannedDevice compares against it, so the record has to come first.
 * PrepareDestination does not depend on that record.
 */
#include "wizard/DestinationCheck.h"

#include "app/Language.h"
#include "engine/Driver.h"
#include "engine/Localization.h"
#include "platform/DestinationFolder.h"
#include "platform/DiskIdentity.h"

#include <QDir>
#include <QFileInfo>

namespace {

DiskIdentity g_scanned;

} // namespace

QString DiskOfBlockDevice(const QString& devicePath)
{
    return QString::fromStdString(DiskOfDevice(devicePath.toStdString()).disk);
}

QString DiskOfFolder(const QString& folder)
{
    // The std::string argument selects the platform's overload, so this does not call itself.
    return QString::fromStdString(DiskOfFolder(folder.toStdString()).disk);
}

void RecordScannedDevice(const CDriver* driver)
{
    // A null driver clears the record, so an earlier scan's disk is not kept.
    g_scanned = driver ? DiskOfDevice(driver->m_strDevicePath) : DiskIdentity();
}

bool IsOnScannedDevice(const QString& folder)
{
    return SameDisk(g_scanned, DiskOfFolder(folder.toStdString()));
}

QString PrepareDestination(const QString& folder)
{
    std::string reason;
    const EDestinationState state = PrepareDestinationFolder(folder.toStdString(), reason);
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
    // Both patterns take the folder first and the reason second.
    return QString::fromStdString(
        FormatLangText(pattern.toStdString(), {shown.toStdString(), QString::fromLocal8Bit(reason).toStdString()}));
}
