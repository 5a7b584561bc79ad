#include "app/Programs.h"

#include <QCoreApplication>
#include <QDesktopServices>
#include <QDir>
#include <QFileInfo>
#include <QProcess>
#include <QStandardPaths>
#include <QUrl>

#ifdef SNAPMEND_HAVE_UPDATE_HELPER
#include "update/UpdateHelper.h"
#endif

QString FindProgramDataFile(const QString& relativePath)
{
    const QDir programDir(QCoreApplication::applicationDirPath());
    for (const QString& candidate : {programDir.filePath(relativePath),
                                     programDir.filePath(QStringLiteral("../share/snapmend/") + relativePath)}) {
        if (QFileInfo::exists(candidate))
            return QDir::cleanPath(candidate);
    }
    return {};
}

bool StartUpkeeper(bool quiet)
{
#ifdef SNAPMEND_HAVE_UPDATE_HELPER
    return CUpdateHelper::StartUpdater(quiet);
#else
    QString program = QDir(QCoreApplication::applicationDirPath()).filePath(QStringLiteral("upkeeper"));
    if (!QFileInfo(program).isExecutable())
        program = QStandardPaths::findExecutable(QStringLiteral("upkeeper"));
    if (program.isEmpty())
        return false;
    return QProcess::startDetached(program, quiet ? QStringList{QStringLiteral("q")} : QStringList{});
#endif
}

bool OpenHelpTopics()
{
    const QString help = FindProgramDataFile(QStringLiteral("Help/index.html"));
    if (help.isEmpty())
        return false;
    return QDesktopServices::openUrl(QUrl::fromLocalFile(help));
}
