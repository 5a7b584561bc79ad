// Where the program's data (language files, help) is looked for, in this order:
//   1. the current directory,
//   2. the folder the program file lies in (a build tree, or a folder copied as a whole),
//   3. the installed data folder, found from the program's folder by the relative path
//      the build was configured with (../share/snapmend for the usual bin/ and share/).
// No environment variable takes part, so a program started from the desktop's menu, in
// any working directory, finds its installed files.
#pragma once

#include <QString>
#include <QStringList>

// The installed data folder relative to the program's folder ("../share/snapmend").
QString InstalledDataFolderFromProgram();

// The candidate folders for `subfolder` ("Language", "Help"), in lookup order, for the
// given current directory and program folder (empty folders are left out).
QStringList DataFolderCandidates(const QString& subfolder, const QString& currentDir, const QString& programDir);

// The same for this process: its current directory and the running program's folder.
QStringList DataFolderCandidates(const QString& subfolder);

// The first of `folders` that holds the file `fileName`, as that file's path; empty
// when none does.
QString FindDataFile(const QStringList& folders, const QString& fileName);
