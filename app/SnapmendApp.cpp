/*
 * Holds the settings and the three device lists for the rest of the program, along with the
 * process-wide start-up values. The lists own their drivers, so refreshing, replacing or re-adding
 * an entry ends the life of the old object and of pointers to it. Disk images are kept twice, as
 * paths and as drivers, and the two lists must stay in step index by index.
 */
#include "app/SnapmendApp.h"

#include "app/Settings.h"
#include "sources/DeviceLists.h"
#include "sources/Source.h"

#include <QDir>
#include <QFileInfo>
#include <QSysInfo>

CSnapmendApp* CSnapmendApp::s_pInstance = nullptr;

namespace {
ProcessValues g_processValues;
}

const ProcessValues& GetProcessValues()
{
    return g_processValues;
}

bool InitProcessValues()
{
    QString temp = QDir::tempPath();
    if (temp.isEmpty() || !QFileInfo(temp).isDir())
        return false;
    // "/tmp" becomes "/tmp/", so a file name can be appended directly.
    if (!temp.endsWith(u'/'))
        temp += u'/';
    g_processValues.tempDirectory = temp;

    // There is no Windows version to check here; the kernel's version stands in for it
    // so the values stay meaningful ("6.1.0-18-amd64" gives 6 and 1).
    const QStringList parts = QSysInfo::kernelVersion().split(u'.');
    g_processValues.osMajor = parts.value(0).toInt();
    // value() gives an empty string for a missing part, which converts to 0.
    g_processValues.osMinor = parts.value(1).toInt();
    return true;
}

CSnapmendApp::CSnapmendApp()
{
    s_pInstance = this;
}

CSnapmendApp::~CSnapmendApp()
{
    ClearDriverList(m_diskImages);
    ClearDriverList(m_physicalDrives);
    ClearDriverList(m_volumes);
    // Guards against clearing the pointer when a later object has taken it over.
    if (s_pInstance == this)
        s_pInstance = nullptr;
}

void CSnapmendApp::LoadSettings()
{
    m_nAutoUpdate = SnapmendSettings::AutoUpdate();
    m_nLanguage = SnapmendSettings::Language();
}

void CSnapmendApp::SetAutoUpdate(int value)
{
    m_nAutoUpdate = value;
    SnapmendSettings::WriteAutoUpdate(value);
}

void CSnapmendApp::RefreshDriverLists()
{
    // One inventory for both lists (udisks2's, or the kernel's without it).
    EnumerateDevices(m_volumes, m_physicalDrives, &m_strListedBy);

    // The old drivers go before their images are opened again.
    ClearDriverList(m_diskImages);
    QStringList reopened;
    for (const QString& path : std::as_const(m_imagePaths)) {
        std::string ignored;
        std::unique_ptr<CLogicalDriver> driver = OpenSource(path.toStdString(), SourceKind::Auto, ignored);
        if (driver) {
            m_diskImages.push_back(std::move(driver));
            // Path and driver are appended together, which keeps the indexes equal even when an
            // image in the middle drops out.
            reopened << path;
        }
    }
    m_imagePaths = reopened;   // an image that vanished is dropped from the list
}

CLogicalDriver* CSnapmendApp::ReplaceListedDriver(const CLogicalDriver* listed, std::unique_ptr<CLogicalDriver> opened)
{
    if (!listed || !opened)
        return nullptr;
    for (DriverList* list : {&m_volumes, &m_physicalDrives, &m_diskImages}) {
        for (auto& slot : *list) {
            // Matches by object identity, not by device.
            if (slot.get() != listed)
                continue;
            // Must come before the assignment below, which destroys the old driver. The caller
            // should go on with the returned pointer, as the listed one is dead afterwards.
            opened->m_cDrive = slot->m_cDrive;   // the number the list gave it
            slot = std::move(opened);
            return slot.get();
        }
    }
    return nullptr;
}

bool CSnapmendApp::AddDiskImage(const QString& path, QString* error)
{
    // Earlier rows are matched by this absolute text, so "a.img" opened from "/tmp" is found again
    // as "/tmp/a.img".
    const QString absolute = QFileInfo(path).absoluteFilePath();
    std::string reason;
    // Opened before an earlier row is touched, so a failure leaves both lists as they were.
    std::unique_ptr<CLogicalDriver> driver = OpenSource(absolute.toStdString(), SourceKind::Auto, reason);
    if (!driver) {
        if (error)
            *error = QString::fromStdString(reason);
        return false;
    }
    // The same image added twice replaces its earlier row.
    qsizetype earlier = m_imagePaths.indexOf(absolute);
    // The new row goes to the end: with A and B listed, adding A again gives B, A.
    if (earlier >= 0) {
        m_imagePaths.removeAt(earlier);
        m_diskImages.erase(m_diskImages.begin() + earlier);
    }
    m_imagePaths << absolute;
    m_diskImages.push_back(std::move(driver));
    return true;
}
