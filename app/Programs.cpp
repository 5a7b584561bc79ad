/*
 * Finds and starts what accompanies the program: the updater as a separate process, the help
 * through the desktop. Failures come back as false and no message is shown.
 */
#include "app/Programs.h"

#include "app/DataFolders.h"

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

QString HelpTopicsFile()
{
    return FindDataFile(DataFolderCandidates(QStringLiteral("Help")), QStringLiteral("index.html"));
}

bool StartUpkeeper(bool quiet)
{
#ifdef SNAPMEND_HAVE_UPDATE_HELPER
    return CUpdateHelper::StartUpdater(quiet);
#else
    // A copy beside the program is preferred to one on the search path.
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
    const QString help = HelpTopicsFile();
    if (help.isEmpty())
        return false;
    // fromLocalFile escapes characters such as "#" that would otherwise end the path. True means
    // the request was accepted, not that the page is showing.
    return QDesktopServices::openUrl(QUrl::fromLocalFile(help));
}
