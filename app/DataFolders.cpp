/*
 * Builds an ordered list of folders for a kind of data, then picks the first one that holds a
 * given file. The one-argument overload supplies this process's folders to the other, which works
 * on its parameters alone.
 */
#include "app/DataFolders.h"

#include <QCoreApplication>
#include <QDir>
#include <QFileInfo>

#ifndef SNAPMEND_DATA_FROM_PROGRAM
#define SNAPMEND_DATA_FROM_PROGRAM "../share/snapmend"
#endif

QString InstalledDataFolderFromProgram()
{
    return QStringLiteral(SNAPMEND_DATA_FROM_PROGRAM);
}

QStringList DataFolderCandidates(const QString& subfolder, const QString& currentDir, const QString& programDir)
{
    QStringList folders;
    // An empty path would make QDir mean the current directory, so it is skipped.
    if (!currentDir.isEmpty())
        folders << QDir(currentDir).filePath(subfolder);
    if (!programDir.isEmpty()) {
        const QDir dir(programDir);
        // For "/usr/bin" and "Help" this gives "/usr/bin/Help" and "/usr/share/snapmend/Help" with
        // the default relative path.
        folders << dir.filePath(subfolder)
                << QDir::cleanPath(dir.filePath(InstalledDataFolderFromProgram() + QLatin1Char('/') + subfolder));
    }
    return folders;
}

QStringList DataFolderCandidates(const QString& subfolder)
{
    // applicationDirPath needs an application object.
    const QString programDir = QCoreApplication::instance() ? QCoreApplication::applicationDirPath() : QString();
    return DataFolderCandidates(subfolder, QDir::currentPath(), programDir);
}

QString FindDataFile(const QStringList& folders, const QString& fileName)
{
    for (const QString& folder : folders) {
        const QString candidate = QDir(folder).filePath(fileName);
        if (QFileInfo(candidate).isFile())
            return QDir::cleanPath(candidate);
    }
    return {};
}
