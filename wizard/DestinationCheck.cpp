#include "wizard/DestinationCheck.h"

#include "engine/Driver.h"
#include "platform/DiskIdentity.h"

namespace {

DiskIdentity g_scanned;

} // namespace

QString DiskOfBlockDevice(const QString& devicePath)
{
    return QString::fromStdString(DiskOfDevice(devicePath.toStdString()).disk);
}

QString DiskOfFolder(const QString& folder)
{
    return QString::fromStdString(DiskOfFolder(folder.toStdString()).disk);
}

void RecordScannedDevice(const CDriver* driver)
{
    g_scanned = driver ? DiskOfDevice(driver->m_strDevicePath) : DiskIdentity();
}

bool IsOnScannedDevice(const QString& folder)
{
    return SameDisk(g_scanned, DiskOfFolder(folder.toStdString()));
}
